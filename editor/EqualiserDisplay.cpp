/*
 * Draws the equaliser view and turns mouse input into host parameter changes. A 30 Hz timer drains
 * stereo blocks from the analysis tap into a Hann-windowed FFT and keeps a falling per-bin dB
 * peak, which paint fills under a log frequency axis. Each paint reads the live parameter values,
 * asks EqualiserResponse for each curve that curveCount reports (at least one), and places one
 * node per band from the EqNode table that nodesFor builds. Drags, wheel turns and double-clicks
 * write parameters through setRow, between begin and end change gestures; gestureRows tracks these
 * so each row is opened at most once and every open row is later closed.
 */
#include "editor/EqualiserDisplay.h"

#include "engines/dynamics/EqualiserCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qorspectrum
{
namespace
{
// Plot margins: 42 pixels either side for the scales, 28 above for the title,
// 32 below for the frequency labels and the help line.
constexpr float plotLeft = 42.0f, plotTop = 28.0f;
constexpr int horizontalMargins = 84, verticalMargins = 60;
constexpr float lowestFrequency = 20.0f, highestFrequency = 20000.0f;
// The plot height spans 48 dB, so the centre line is 0 dB and the edges are +24 and -24 dB; node
// gains are clamped to the same limit.
constexpr float gainSpanDb = 48.0f, gainLimitDb = 24.0f;
constexpr float spectrumBottomDb = -96.0f;
// The level kept for a bin that overflowed: loud enough to pin the top, low
// enough to fall back within a few seconds.
constexpr float spectrumCeilingDb = 60.0f;
// A node is hit only when strictly closer than this, so a point exactly 24 pixels away misses.
constexpr float hitRadius = 24.0f;
// Product 18 draws its side nodes a little lower, so mid and side at the same
// settings stay apart.
constexpr float sideOffset = 7.0f;

const juce::Colour background (0xff0d151b), labelColour (0xffb0bec5), spectrumColour (0xff69aab5), textColour (0xffd5e1e5);
const juce::Colour curveColours[2] { juce::Colour (0xffefc478), juce::Colour (0xff82d9cf) };
constexpr float curveThickness[2] { 2.0f, 2.5f };

// Returns -1 for an id the descriptor lacks, and nodesFor stores that -1, which turns off that
// node's gain, frequency or Q.
int rowOf (const qorsuite::ProductDescriptor& descriptor, const char* id) noexcept
{
    for (int i = 0; i < descriptor.count; ++i)
        if (std::strcmp (descriptor.rows[i].id, id) == 0)
            return i;
    return -1;
}

juce::String frequencyLabel (int hz)
{
    // Integer division truncates: 2000 gives "2k" and 500 gives "500".
    return hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k";
}

float clampedToRow (const qorsuite::ParameterSpec& row, float value) noexcept
{
    return std::min (std::max (value, row.min), row.max);
}
} // namespace

std::vector<EqNode> nodesFor (int32_t productId, const qorsuite::ProductDescriptor& descriptor)
{
    const auto row = [&descriptor] (const char* id) { return rowOf (descriptor, id); };
    // frequencyScale multiplies the frequency row's value, and gainScale multiplies the gain row's
    // value before it is drawn.
    const auto node = [] (int gainRow, int frequencyRow, int qRow, float fixedFrequency = 0.0f, float frequencyScale = 1.0f,
                          float gainScale = 1.0f)
    {
        EqNode n;
        n.gainRow = gainRow;
        n.frequencyRow = frequencyRow;
        n.qRow = qRow;
        n.fixedFrequency = fixedFrequency;
        n.frequencyScale = frequencyScale;
        n.gainScale = gainScale;
        return n;
    };

    std::vector<EqNode> nodes;
    switch (productId)
    {
        case 11: // the cut nodes sit where their shelves do and show the cut as a negative gain
            nodes.push_back (node (row ("low_boost"), row ("low_freq"), -1));
            // The cut row is negated for display, so a cut of 6 reads as -6 dB. The node sits at
            // 1.8 times the shared low frequency, so it does not cover the boost node.
            nodes.push_back (node (row ("low_cut"), row ("low_freq"), -1, 0.0f, 1.8f, -1.0f));
            nodes.push_back (node (row ("high_boost"), row ("high_freq"), row ("bandwidth")));
            nodes.push_back (node (row ("high_cut"), row ("high_freq"), -1, 0.0f, 1.3f, -1.0f));
            break;
        case 12:
            nodes.push_back (node (-1, row ("hpf"), -1));
            nodes.push_back (node (row ("low"), -1, -1, 110.0f));
            nodes.push_back (node (row ("mid_gain"), row ("mid_freq"), row ("mid_q")));
            nodes.push_back (node (row ("high"), -1, -1, 9000.0f));
            break;
        case 13:
            nodes.push_back (node (row ("gain"), row ("frequency"), row ("slope")));
            break;
        case 14:
            nodes.push_back (node (-1, row ("low_cut"), row ("resonance")));
            nodes.push_back (node (row ("boost"), row ("fundamental"), -1));
            break;
        case 15: // one scale row and one Q row shared by every band
        {
            const float centres[] { 60.0f, 180.0f, 540.0f, 1600.0f, 4800.0f, 12000.0f };
            for (int k = 0; k < 6; ++k)
                nodes.push_back (node (row (("gain" + std::to_string (k + 1)).c_str()), row ("frequency"), row ("q"), 0.0f, centres[k]));
            break;
        }
        case 16:
        {
            const float centres[] { 31.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 3000.0f, 4000.0f, 6000.0f, 8000.0f, 16000.0f };
            for (int k = 0; k < 12; ++k)
                nodes.push_back (node (row (("gain" + std::to_string (k + 1)).c_str()), -1, -1, centres[k]));
            break;
        }
        case 17:
        {
            const float centres[] { 120.0f, 600.0f, 2800.0f, 9000.0f };
            for (int k = 0; k < 4; ++k)
                nodes.push_back (node (row (("range" + std::to_string (k + 1)).c_str()), row ("frequency"), row ("q"), 0.0f, centres[k]));
            break;
        }
        case 18:
            nodes.push_back (node (row ("mid_low"), row ("low_freq"), -1));
            nodes.push_back (node (row ("mid_high"), row ("high_freq"), -1));
            // The side nodes reuse the mid nodes' frequency rows, so a horizontal drag moves each
            // pair together.
            nodes.push_back (node (row ("side_low"), row ("low_freq"), -1));
            nodes.push_back (node (row ("side_high"), row ("high_freq"), -1));
            break;
        // Other products get no nodes, so hit tests always miss and only the spectrum and curves
        // are drawn.
        default:
            break;
    }
    return nodes;
}

View::View (int32_t id, const qorsuite::ProductDescriptor& productDescriptor, juce::AudioProcessorValueTreeState& parameterState,
            qorsuite::AnalysisTap& analysisTap, const BandMeters& meters)
    : productId (id), descriptor (productDescriptor), parameters (parameterState), tap (analysisTap), bandMeters (meters),
      nodes (nodesFor (id, productDescriptor)), fft (std::make_unique<juce::dsp::FFT> (fftOrder)),
      frames ((size_t) fftSize), transform ((size_t) (2 * fftSize))
{
    setName ("Interactive spectrum EQ");
    spectrum.fill (floorDb);

    // The clamp keeps rowValues indices equal to descriptor row indices and within maxRows, the
    // size of the values array that paint fills.
    const int rows = std::min (std::max (descriptor.count, 0), (int32_t) qorsuite::ProductDescriptor::maxRows);
    for (int i = 0; i < rows; ++i)
    {
        rowValues.push_back (parameters.getRawParameterValue (descriptor.rows[i].id));
        // This is null for a parameter that is not ranged; setRow and beginGesture then skip that
        // row.
        rowParameters.push_back (dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (descriptor.rows[i].id)));
    }
    bypassValue = parameters.getRawParameterValue ("bypass");

    // Symmetric Hann window, zero at both ends, applied to each channel before the transform.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (fftSize - 1)));

    // A first pass here means any audio already queued shows before the first timer tick.
    analyseSpectrum();
    startTimerHz (30);
}

View::~View()
{
    // The timer stops first so no callback runs during destruction; closing gestures leaves the
    // host with no change still open.
    stopTimer();
    endGestures();
}

// ---- Spectrum ------------------------------------------------------------------

void View::analyseSpectrum()
{
    int analysed = 0;
    // At most eight 2048-frame blocks per tick; frames beyond that stay in the tap for later
    // ticks.
    while (analysed < maxBlocksPerTick && tap.unread() >= (uint32_t) fftSize)
    {
        tap.pop (frames.data(), (uint32_t) fftSize);

        // Power is summed over both channels, so it is cleared once per block, not once per
        // channel.
        power.fill (0.0f);
        for (size_t channel = 0; channel < 2; ++channel)
        {
            // The transform works in place over a buffer twice fftSize long, so the whole buffer
            // is cleared before each channel's frames are written.
            std::fill (transform.begin(), transform.end(), 0.0f);
            for (size_t i = 0; i < (size_t) fftSize; ++i)
                transform[i] = frames[i][channel] * window[i];
            fft->performRealOnlyForwardTransform (transform.data(), true);
            // A full-scale sine in both channels sums to about 1 (0 dB).
            for (size_t k = 0; k < (size_t) binCount; ++k)
            {
                const float re = transform[2 * k], im = transform[2 * k + 1];
                // Squared magnitude of bin k, scaled and added for this channel.
                power[k] += (re * re + im * im) * 8.0f / 4194304.0f;
            }
        }

        for (size_t k = 0; k < (size_t) binCount; ++k)
        {
            // The 1e-10 floor gives -100 dB, equal to floorDb, and avoids log10 of zero.
            float level = 10.0f * std::log10 (std::max (power[k], 1.0e-10f));
            // Absurd input can overflow the transform; the bin pins high and then falls.
            if (! (level <= spectrumCeilingDb))
                level = spectrumCeilingDb;
            // Peak hold with fall: each block drops the old value by 4 dB unless the new level is
            // higher, so a peak of -20 followed by -40 becomes -24.
            spectrum[k] = std::max (spectrum[k] - 4.0f, level);
        }
        ++analysed;
    }

    // With no new block, bins fall 1.5 dB per tick (45 dB per second at 30 Hz) and stop at
    // floorDb.
    if (analysed == 0)
        for (auto& bin : spectrum)
            bin = std::max (bin - 1.5f, floorDb);
}

void View::timerCallback()
{
    analyseSpectrum();
    repaint();
}

// ---- Geometry ------------------------------------------------------------------

double View::sampleRate() const noexcept
{
    // The rate the engine really runs at, so the axes and the curves agree with it.
    return qorsuite::dynamics::engineRate (tap.sampleRate.load (std::memory_order_acquire));
}

double View::maxFrequency() const noexcept
{
    // The axis ends at 0.45 times the rate or 20 kHz, whichever is lower: 19845 Hz at 44.1 kHz,
    // but 20000 at 48 kHz, where the limit is 21600.
    const double nyquistLimit = 0.45 * sampleRate();
    return nyquistLimit < highestFrequency ? nyquistLimit : highestFrequency;
}

float View::xForFrequency (double frequencyHz) const noexcept
{
    const double top = maxFrequency();
    const double f = std::min (std::max (frequencyHz, (double) lowestFrequency), top);
    const auto plotWidth = (double) (getWidth() - horizontalMargins);
    // Log mapping: with top at 20 kHz and a 416-pixel plot, 632 Hz (the geometric middle of 20 Hz
    // and 20 kHz) lands at 42 + 208 = 250.
    return (float) (plotLeft + plotWidth * std::log (f / lowestFrequency) / std::log (top / lowestFrequency));
}

double View::frequencyForX (float x) const noexcept
{
    const auto plotWidth = (float) (getWidth() - horizontalMargins);
    // Inverse of xForFrequency, with x clamped to the plot; a plot of zero width gives t = 0 and
    // so 20 Hz.
    const float t = plotWidth > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plotLeft) / plotWidth) : 0.0f;
    return lowestFrequency * std::pow (maxFrequency() / lowestFrequency, (double) t);
}

float View::yForGain (double gainDb) const noexcept
{
    const auto plotHeight = (double) (getHeight() - verticalMargins);
    // Not clamped here. At height 300 the plot is 240 high, so 0 dB lands at 148, +24 at 28 and
    // -24 at 268.
    return (float) (plotTop + plotHeight * (0.5 - gainDb / gainSpanDb));
}

float View::yForLevel (double levelDb) const noexcept
{
    const auto plotHeight = (double) (getHeight() - verticalMargins);
    // Levels are clamped to -96..0 dB. 0 dBFS is at the top and -96 at the bottom, so the level
    // grid shares the +24..-24 gain lines.
    const double level = juce::jlimit ((double) spectrumBottomDb, 0.0, levelDb);
    return (float) (plotTop + plotHeight * (level / spectrumBottomDb));
}

float View::rowValue (int row) const noexcept
{
    // A row out of range or without a live value reads as 0.
    return row >= 0 && row < (int) rowValues.size() && rowValues[(size_t) row] != nullptr ? rowValues[(size_t) row]->load() : 0.0f;
}

double View::nodeFrequency (const EqNode& node) const noexcept
{
    return node.frequencyRow >= 0 ? (double) (rowValue (node.frequencyRow) * node.frequencyScale) : (double) node.fixedFrequency;
}

double View::nodeGain (const EqNode& node) const noexcept
{
    // The gain is scaled first and then clamped to ±24 dB; a node with no gain row sits at 0 dB.
    return node.gainRow >= 0 ? juce::jlimit (-gainLimitDb, gainLimitDb, rowValue (node.gainRow) * node.gainScale) : 0.0;
}

// In product 18's node order, indices 2 and 3 are the side nodes.
bool View::sidesDrawnLower (int node) const noexcept { return productId == 18 && (node == 2 || node == 3); }

juce::Point<float> View::nodePosition (int k) const noexcept
{
    const auto& node = nodes[(size_t) k];
    // Screen y grows downward, so the offset draws side nodes below their mid twins.
    return { xForFrequency (nodeFrequency (node)), yForGain (nodeGain (node)) + (sidesDrawnLower (k) ? sideOffset : 0.0f) };
}

int View::nodeAt (juce::Point<float> position) const noexcept
{
    int nearest = -1;
    // Starting at hitRadius with a strict comparison means a tie keeps the earlier index.
    float nearestDistance = hitRadius;
    for (int k = 0; k < (int) nodes.size(); ++k)
    {
        const float distance = nodePosition (k).getDistanceFrom (position);
        if (distance < nearestDistance)
        {
            nearest = k;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// ---- Drawing -------------------------------------------------------------------

juce::String View::titleText() const
{
    if (productId == 17)
        return "DYNAMIC EQ  /  gold: range  |  teal: active response";
    if (productId == 18)
        return "MID / SIDE EQ  /  gold: mid  |  teal: side";
    return "SPECTRUM EQ  /  gold: filter response";
}

juce::String View::helpText() const
{
    if (productId == 15 || productId == 17)
        return juce::String ("Frequency and Q are linked across bands  |  vertical drag: individual ") + (productId == 15 ? "gain" : "range")
             + "  |  FFT: output";
    return "Drag nodes: gain / frequency  |  wheel: Q  |  double-click: reset   |   FFT: stereo output, dBFS";
}

void View::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const int plotWidth = width - horizontalMargins;
    const float plotHeight = (float) (height - verticalMargins);
    const float plotBottom = plotTop + plotHeight;
    const double fs = sampleRate();
    const double top = maxFrequency();

    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    // The background is still painted when the component is too small for a plot.
    if (plotWidth <= 0 || plotHeight <= 0.0f)
        return;

    const juce::Font labelFont (11.0f);
    g.setFont (labelFont);
    for (const int hz : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        // Grid lines above the axis top are skipped, such as 20 kHz at 44.1 kHz.
        if (hz > top)
            continue;
        const int x = (int) xForFrequency (hz);
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.drawVerticalLine (x, plotTop, plotBottom);
        g.setColour (labelColour);
        g.drawText (frequencyLabel (hz), x - 18, (int) std::floor (plotBottom) + 3, 36, 16, juce::Justification::centred, false);
    }

    const int gains[] { -24, -12, 0, 12, 24 };
    const int levels[] { -96, -72, -48, -24, 0 };
    for (int i = 0; i < 5; ++i)
    {
        const int y = (int) yForGain (gains[i]);
        g.setColour (juce::Colours::white.withAlpha (gains[i] == 0 ? 0.25f : 0.08f));
        g.drawHorizontalLine (y, plotLeft, plotLeft + (float) plotWidth);
        g.setColour (labelColour);
        g.drawText (juce::String (gains[i]), 0, y - 7, 37, 14, juce::Justification::centredRight, false);
        // The right-hand level labels use the gain lines' y, which holds because ±24 dB and 0..-96
        // dBFS map to the same rows.
        g.drawText (juce::String (levels[i]), width - 38, y - 7, 35, 14, juce::Justification::centredLeft, false);
    }

    juce::Path spectrumPath;
    spectrumPath.startNewSubPath (plotLeft, plotBottom);
    for (int j = 0; j <= plotWidth; ++j)
    {
        const double f = lowestFrequency * std::pow (top / lowestFrequency, (double) j / plotWidth);
        // One spectrum sample per pixel column. At 48 kHz, 1000 Hz gives 1000 × 2048 / 48000 =
        // 42.67, so bin 42; the clamp never shows bin 0 (DC).
        const int bin = juce::jlimit (1, binCount - 1, (int) std::floor (f * fftSize / fs));
        spectrumPath.lineTo (plotLeft + (float) j, yForLevel (spectrum[(size_t) bin]));
    }
    // Dropping to the baseline and closing the path gives a region for the fill.
    spectrumPath.lineTo (plotLeft + (float) plotWidth, plotBottom);
    spectrumPath.closeSubPath();
    g.setColour (spectrumColour.withAlpha (0.28f));
    g.fillPath (spectrumPath);

    // Zero-filled, so rows beyond those looked up reach the response as 0.
    float values[qorsuite::ProductDescriptor::maxRows] {};
    for (size_t i = 0; i < rowValues.size(); ++i)
        values[i] = rowValue ((int) i);
    float meters[qorsuite::bandMeterCount];
    for (size_t k = 0; k < bandMeters.size(); ++k)
        meters[k] = bandMeters[k].load (std::memory_order_relaxed);
    const bool bypassed = bypassValue != nullptr && bypassValue->load() > 0.5f;

    const int curves = std::max (1, qorsuite::dynamics::curveCount (productId));
    for (int c = 0; c < curves; ++c)
    {
        juce::Path curve;
        if (bypassed)
        {
            const float y = yForGain (0.0);
            curve.startNewSubPath (plotLeft, y);
            // The end is rounded down to an even pixel so the flat line stops where the curve
            // below, stepped by 2, would stop.
            curve.lineTo (plotLeft + (float) (plotWidth - plotWidth % 2), y);
        }
        else
        {
            // Live band meters go only to product 17's second curve; every other curve is computed
            // from parameter values alone.
            const qorsuite::EqualiserResponse response (productId, values, fs, productId == 17 && c == 1 ? meters : nullptr, c);
            for (int i = 0; i <= plotWidth; i += 2)
            {
                const double f = lowestFrequency * std::pow (top / lowestFrequency, (double) i / plotWidth);
                const double magnitude = std::abs (response.at (f));
                // Magnitudes are clamped to the ±24 dB plot, and near-zero magnitudes draw at -24
                // instead of taking log10 of zero.
                const double levelDb = magnitude > 1.0e-8 ? juce::jlimit (-24.0, 24.0, 20.0 * std::log10 (magnitude)) : -24.0;
                const juce::Point<float> point (plotLeft + (float) i, yForGain (levelDb));
                if (i == 0)
                    curve.startNewSubPath (point);
                else
                    curve.lineTo (point);
            }
        }
        g.setColour (curveColours[c]);
        g.strokePath (curve, juce::PathStrokeType (curveThickness[c]));
    }

    const juce::Font numberFont (10.0f);
    for (int k = 0; k < (int) nodes.size(); ++k)
    {
        const auto p = nodePosition (k);
        // The hue steps 0.155 per node and wraps into [0, 1): node 0 gets 0.09, and node 6 gets
        // 1.02, which wraps to 0.02.
        float hue = 0.155f * (float) k + 0.09f;
        hue -= std::floor (hue);
        g.setColour (juce::Colour::fromHSV (hue, 0.65f, 0.98f, 1.0f));
        g.fillEllipse (p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f);
        if (k == selectedNode)
        {
            g.setColour (juce::Colours::white);
            g.drawEllipse (p.x - 10.0f, p.y - 10.0f, 20.0f, 20.0f, 1.5f);
        }
        g.setColour (juce::Colours::black);
        g.setFont (numberFont);
        g.drawText (juce::String (k + 1), (int) std::floor (p.x) - 7, (int) std::floor (p.y) - 7, 14, 14, juce::Justification::centred, false);
    }

    g.setColour (textColour);
    g.setFont (labelFont);
    g.drawText (titleText(), 14, 5, width - 28, 18, juce::Justification::centredLeft, true);
    g.drawText (helpText(), 12, height - 19, width - 24, 16, juce::Justification::centredLeft, true);
}

// ---- Mouse and host gestures ---------------------------------------------------

void View::beginGesture (int row)
{
    // Invalid rows and rows already open are ignored, so a node whose gain and frequency share a
    // row opens one gesture.
    if (row < 0 || row >= (int) rowParameters.size() || rowParameters[(size_t) row] == nullptr)
        return;
    if (std::find (gestureRows.begin(), gestureRows.end(), row) != gestureRows.end())
        return;
    rowParameters[(size_t) row]->beginChangeGesture();
    gestureRows.push_back (row);
}

void View::endGestures()
{
    for (const int row : gestureRows)
        rowParameters[(size_t) row]->endChangeGesture();
    gestureRows.clear();
}

void View::setRow (int row, float naturalValue)
{
    if (row < 0 || row >= (int) rowParameters.size() || rowParameters[(size_t) row] == nullptr)
        return;
    auto* parameter = rowParameters[(size_t) row];
    // The value is clamped to the row's natural range before it is normalised for the host.
    const float value = clampedToRow (descriptor.rows[row], naturalValue);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void View::mouseDown (const juce::MouseEvent& e)
{
    // Closes any gesture left by an earlier action before a new node is chosen.
    endGestures();
    selectedNode = nodeAt (e.position);
    if (selectedNode >= 0)
    {
        // Only gain and frequency are opened here; the Q row gets its own gesture in
        // mouseWheelMove.
        beginGesture (nodes[(size_t) selectedNode].gainRow);
        beginGesture (nodes[(size_t) selectedNode].frequencyRow);
    }
    repaint();
}

void View::mouseDrag (const juce::MouseEvent& e)
{
    if (selectedNode < 0)
        return;
    const auto& node = nodes[(size_t) selectedNode];
    if (node.frequencyRow >= 0)
        setRow (node.frequencyRow, (float) (frequencyForX (e.position.x) / node.frequencyScale));
    if (node.gainRow >= 0)
    {
        const float plotHeight = (float) (getHeight() - verticalMargins);
        if (plotHeight > 0.0f)
        {
            const float offset = sidesDrawnLower (selectedNode) ? sideOffset : 0.0f;
            // Inverse of yForGain plus the side offset. At height 300 (plot 240), y = 88 with no
            // offset gives (120 + 28 - 88) × 48 / 240 = 12 dB.
            const float gainDb = (0.5f * plotHeight + plotTop - e.position.y + offset) * gainSpanDb / plotHeight;
            // A gainScale of -1 flips the sign, so dragging a cut node to -6 dB writes 6 to its
            // row.
            setRow (node.gainRow, gainDb / node.gainScale);
        }
    }
    repaint();
}

void View::mouseUp (const juce::MouseEvent&) { endGestures(); }

void View::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    int k = nodeAt (e.position);
    // The wheel falls back to the selected node when the pointer is over no node.
    if (k < 0)
        k = selectedNode;
    if (k < 0 || nodes[(size_t) k].qRow < 0)
        return;
    const int row = nodes[(size_t) k].qRow;
    // Each wheel step is its own complete gesture, and any drag gesture is closed first.
    endGestures();
    beginGesture (row);
    // Q is multiplied by 2 to the power deltaY, so a delta of 0.5 raises it by about 1.41; the
    // result is clamped to the row's range.
    setRow (row, rowValue (row) * std::pow (2.0f, wheel.deltaY));
    endGestures();
    repaint();
}

void View::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int k = nodeAt (e.position);
    if (k < 0)
        return;
    endGestures();
    const auto& node = nodes[(size_t) k];
    // Resets the node's gain, frequency and Q rows to their defaults, skipping any it lacks, and
    // closes all the gestures after the loop.
    for (const int row : { node.gainRow, node.frequencyRow, node.qRow })
    {
        if (row < 0)
            continue;
        beginGesture (row);
        setRow (row, descriptor.rows[row].defaultValue);
    }
    endGestures();
    repaint();
}

} // namespace qorspectrum
