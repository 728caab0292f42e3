// The equalisers' spectrum view: nodes against parameters, host gestures, the
// analyser's ballistics and pixels, and its life beside a running audio thread.
#include "core/Processor.h"
#include "editor/Editor.h"
#include "editor/EqualiserDisplay.h"
#include "engines/dynamics/EqualiserCascade.h"
#include "tools/hosting/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using qorsuite::Editor;
using qorsuite::Processor;
using qorspectrum::View;

namespace
{
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt, int clicks = 1)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(),
             clicks, position != downAt };
}

// What the host hears about parameters, in order.
struct HostLog final : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'b' begin, 'c' change, 'e' end
        int index;
    };
    std::vector<Event> events;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ 'c', index }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index }); }
};

struct ViewFixture : ::testing::Test
{
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
    View* view = nullptr;

    void open (int productId, double rate = 48000.0, bool prepare = true)
    {
        editor.reset();
        processor = std::make_unique<Processor> (productId);
        if (prepare)
            processor->prepareToPlay (rate, 512);
        editor = std::make_unique<Editor> (*processor);
        view = editor->getSpectrumView();
    }

    void TearDown() override { editor.reset(); }

    int row (const char* id) const
    {
        const auto& d = processor->getDescriptor();
        for (int i = 0; i < d.count; ++i)
            if (std::strcmp (d.rows[i].id, id) == 0)
                return i;
        return -1;
    }

    float value (int r) const { return processor->getParameterState().getRawParameterValue (processor->getDescriptor().rows[r].id)->load(); }
    float value (const char* id) const { return value (row (id)); }

    void setValue (const char* id, float natural)
    {
        auto* parameter = processor->getParameterState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (natural));
    }

    void resetAll()
    {
        const auto& d = processor->getDescriptor();
        for (int i = 0; i < d.count; ++i)
            setValue (d.rows[i].id, d.rows[i].defaultValue);
    }

    void drag (int node, juce::Point<float> to)
    {
        const auto from = view->nodePosition (node);
        view->mouseDown (mouseAt (*view, from, from));
        view->mouseDrag (mouseAt (*view, (from + to) * 0.5f, from));
        view->mouseDrag (mouseAt (*view, to, from));
        view->mouseUp (mouseAt (*view, to, from));
    }

    void wheel (juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        view->mouseWheelMove (mouseAt (*view, at, at), details);
    }

    // Blocks of a stereo sine through the processor.
    void play (double frequencyHz, float amplitude, int blocks, int offset = 0)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const double rate = processor->getProcessingRate() >= 8000.0 ? processor->getProcessingRate() : 44100.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * (double) (offset + b * 512 + i) / rate));
            processor->processBlock (buffer, midi);
        }
    }

    juce::Image render() const
    {
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
        juce::Graphics g (image);
        view->paint (g);
        return image;
    }
};

// QOR_DUMP_VIEW=/some/prefix writes the images the pixel tests look at, to see a failure.
void dumpIfAsked (const juce::Image& image, const juce::String& name)
{
    if (auto* prefix = std::getenv ("QOR_DUMP_VIEW"))
    {
        juce::File file (juce::String (prefix) + name + juce::String (image.getWidth()) + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// In column x, the row nearest `around` within +-span whose pixel is closest to the colour.
int rowNearestColour (const juce::Image& image, int x, int around, int span, juce::Colour colour, int& distance)
{
    int best = around;
    distance = 1 << 20;
    for (int y = std::max (0, around - span); y <= std::min (image.getHeight() - 1, around + span); ++y)
    {
        const int d = colourDistance (image.getPixelAt (x, y), colour);
        if (d < distance)
            distance = d, best = y;
    }
    return best;
}

// One row of the node table: ids of the rows a node reads, its scales, or its fixed frequency.
struct NodeRow
{
    int product;
    const char* gain;
    float gainScale;
    const char* frequency;
    float frequencyScale;
    float fixedHz;
    const char* q;
};

const NodeRow nodeTable[] {
    { 11, "low_boost", 1, "low_freq", 1, 0, nullptr },
    { 11, "low_cut", -1, "low_freq", 1.8f, 0, nullptr },
    { 11, "high_boost", 1, "high_freq", 1, 0, "bandwidth" },
    { 11, "high_cut", -1, "high_freq", 1.3f, 0, nullptr },
    { 12, nullptr, 1, "hpf", 1, 0, nullptr },
    { 12, "low", 1, nullptr, 1, 110, nullptr },
    { 12, "mid_gain", 1, "mid_freq", 1, 0, "mid_q" },
    { 12, "high", 1, nullptr, 1, 9000, nullptr },
    { 13, "gain", 1, "frequency", 1, 0, "slope" },
    { 14, nullptr, 1, "low_cut", 1, 0, "resonance" },
    { 14, "boost", 1, "fundamental", 1, 0, nullptr },
    { 15, "gain1", 1, "frequency", 60, 0, "q" },
    { 15, "gain2", 1, "frequency", 180, 0, "q" },
    { 15, "gain3", 1, "frequency", 540, 0, "q" },
    { 15, "gain4", 1, "frequency", 1600, 0, "q" },
    { 15, "gain5", 1, "frequency", 4800, 0, "q" },
    { 15, "gain6", 1, "frequency", 12000, 0, "q" },
    { 16, "gain1", 1, nullptr, 1, 31, nullptr },
    { 16, "gain2", 1, nullptr, 1, 63, nullptr },
    { 16, "gain3", 1, nullptr, 1, 125, nullptr },
    { 16, "gain4", 1, nullptr, 1, 250, nullptr },
    { 16, "gain5", 1, nullptr, 1, 500, nullptr },
    { 16, "gain6", 1, nullptr, 1, 1000, nullptr },
    { 16, "gain7", 1, nullptr, 1, 2000, nullptr },
    { 16, "gain8", 1, nullptr, 1, 3000, nullptr },
    { 16, "gain9", 1, nullptr, 1, 4000, nullptr },
    { 16, "gain10", 1, nullptr, 1, 6000, nullptr },
    { 16, "gain11", 1, nullptr, 1, 8000, nullptr },
    { 16, "gain12", 1, nullptr, 1, 16000, nullptr },
    { 17, "range1", 1, "frequency", 120, 0, "q" },
    { 17, "range2", 1, "frequency", 600, 0, "q" },
    { 17, "range3", 1, "frequency", 2800, 0, "q" },
    { 17, "range4", 1, "frequency", 9000, 0, "q" },
    { 18, "mid_low", 1, "low_freq", 1, 0, nullptr },
    { 18, "mid_high", 1, "high_freq", 1, 0, nullptr },
    { 18, "side_low", 1, "low_freq", 1, 0, nullptr },
    { 18, "side_high", 1, "high_freq", 1, 0, nullptr },
};

std::vector<NodeRow> nodeRowsOf (int product)
{
    std::vector<NodeRow> rows;
    for (const auto& r : nodeTable)
        if (r.product == product)
            rows.push_back (r);
    return rows;
}
} // namespace

// ---- Nodes and parameters ------------------------------------------------------

TEST_F (ViewFixture, NodesFollowTheirParametersAndMoveThem)
{
    for (int product = 11; product <= 18; ++product)
    {
        SCOPED_TRACE ("product " + std::to_string (product));
        open (product);
        ASSERT_NE (view, nullptr);
        const auto table = nodeRowsOf (product);
        ASSERT_EQ (view->getNodes().size(), table.size());
        const auto& d = processor->getDescriptor();

        // Where every node must sit for the current values, from the table alone.
        const auto expectNodesInPlace = [&]
        {
            for (size_t k = 0; k < table.size(); ++k)
            {
                const auto& t = table[k];
                const double f = t.frequency != nullptr ? value (t.frequency) * t.frequencyScale : t.fixedHz;
                const double g = t.gain != nullptr ? juce::jlimit (-24.0f, 24.0f, value (t.gain) * t.gainScale) : 0.0;
                const float lower = (product == 18 && k >= 2) ? 7.0f : 0.0f;
                EXPECT_NEAR (view->nodePosition ((int) k).x, view->xForFrequency (f), 1e-3) << "node " << k + 1;
                EXPECT_NEAR (view->nodePosition ((int) k).y, view->yForGain (g) + lower, 1e-3) << "node " << k + 1;
            }
        };

        for (size_t k = 0; k < table.size(); ++k)
        {
            SCOPED_TRACE ("node " + std::to_string (k + 1));
            const auto& t = table[k];
            resetAll();
            expectNodesInPlace();

            // Drag to a new frequency and gain inside the rows' ranges.
            const float frequencyTarget = t.frequency != nullptr ? d.rows[row (t.frequency)].min + 0.37f * (d.rows[row (t.frequency)].max - d.rows[row (t.frequency)].min) : 0.0f;
            const float gainTarget = t.gain != nullptr ? d.rows[row (t.gain)].min + 0.7f * (d.rows[row (t.gain)].max - d.rows[row (t.gain)].min) : 0.0f;
            const auto before = view->nodePosition ((int) k);
            const float x = t.frequency != nullptr ? view->xForFrequency (frequencyTarget * t.frequencyScale) : before.x + 60.0f;
            const float y = t.gain != nullptr ? view->yForGain (gainTarget * t.gainScale) + ((product == 18 && k >= 2) ? 7.0f : 0.0f) : before.y - 30.0f;
            drag ((int) k, { x, y });

            for (int r = 0; r < d.count; ++r)
            {
                const auto* id = d.rows[r].id;
                if (t.frequency != nullptr && std::strcmp (id, t.frequency) == 0)
                    EXPECT_NEAR (value (r), frequencyTarget, 2e-3 * frequencyTarget) << id;
                else if (t.gain != nullptr && std::strcmp (id, t.gain) == 0)
                    EXPECT_NEAR (value (r), gainTarget, 0.02) << id;
                else
                    EXPECT_NEAR (value (r), d.rows[r].defaultValue, 1e-3f * std::max (1.0f, std::abs (d.rows[r].defaultValue))) << id << " must not move";
            }
            expectNodesInPlace();
            if (t.frequency == nullptr)
                EXPECT_EQ (view->nodePosition ((int) k).x, before.x) << "a fixed band moves only vertically";

            // The wheel scales the width row by 2 per unit; a node without one ignores it.
            const float qBefore = t.q != nullptr ? value (t.q) : 0.0f;
            std::vector<float> all;
            for (int r = 0; r < d.count; ++r)
                all.push_back (value (r));
            wheel (view->nodePosition ((int) k), 0.5f);
            if (t.q != nullptr)
                EXPECT_NEAR (value (t.q), juce::jlimit (d.rows[row (t.q)].min, d.rows[row (t.q)].max, qBefore * std::sqrt (2.0f)), 2e-3f);
            else
                for (int r = 0; r < d.count; ++r)
                    EXPECT_EQ (value (r), all[(size_t) r]) << d.rows[r].id;

            // Double-click puts the node's rows back to their defaults.
            view->mouseDoubleClick (mouseAt (*view, view->nodePosition ((int) k), view->nodePosition ((int) k), 2));
            for (const char* id : { t.gain, t.frequency, t.q })
                if (id != nullptr)
                    EXPECT_NEAR (value (id), d.rows[row (id)].defaultValue, 1e-3f * std::max (1.0f, std::abs (d.rows[row (id)].defaultValue))) << id;
            EXPECT_TRUE (view->getOpenGestureRows().empty());
        }
    }
}

TEST_F (ViewFixture, LinkedBandsAndCutNodes)
{
    // Lancet Band: node 3 dragged sideways to 810 Hz sets the scale to 1.5 (its
    // maximum) and moves all six; further right changes nothing; vertical changes gain3 only.
    open (15);
    const auto start = view->nodePosition (2);
    drag (2, { view->xForFrequency (810.0), start.y });
    EXPECT_NEAR (value ("frequency"), 1.5f, 1e-3f);
    EXPECT_NEAR (view->nodePosition (5).x, view->xForFrequency (18000.0), 0.01);
    drag (2, { view->xForFrequency (3000.0), start.y });
    EXPECT_NEAR (value ("frequency"), 1.5f, 1e-3f);
    drag (2, { view->nodePosition (2).x, view->yForGain (-9.0) });
    EXPECT_NEAR (value ("gain3"), -9.0f, 0.02f);
    for (const char* other : { "gain1", "gain2", "gain4", "gain5", "gain6" })
        EXPECT_EQ (value (other), 0.0f) << other;
    // The wheel on any node changes the one Q of all.
    wheel (view->nodePosition (0), 1.0f);
    EXPECT_NEAR (value ("q"), 2.0f, 1e-3f);

    // Willow Curve: the low-cut node dragged 12 dB down sets the cut to 12; above
    // the 0 dB line the cut is at its minimum.
    open (11);
    const auto cut = view->nodePosition (1);
    drag (1, { cut.x, view->yForGain (-12.0) });
    EXPECT_NEAR (value ("low_cut"), 12.0f, 0.02f);
    drag (1, { cut.x, view->yForGain (6.0) });
    EXPECT_EQ (value ("low_cut"), 0.0f);

    // Fader Row: nothing to turn, nothing to slide.
    open (16);
    const auto fixed = view->nodePosition (4);
    drag (4, { fixed.x + 80.0f, view->yForGain (6.0) });
    EXPECT_EQ (view->nodePosition (4).x, fixed.x);
    EXPECT_NEAR (value ("gain5"), 6.0f, 0.02f);
}

TEST_F (ViewFixture, HitTestTakesTheNearestNodeWithinReach)
{
    open (18);
    // Mid and side nodes at the same settings sit 7 pixels apart; the nearer wins,
    // an equal distance goes to the lower number, beyond 24 pixels nothing.
    const auto mid = view->nodePosition (0), side = view->nodePosition (2);
    EXPECT_FLOAT_EQ (side.y - mid.y, 7.0f);
    EXPECT_EQ (view->nodeAt (mid), 0);
    EXPECT_EQ (view->nodeAt (side), 2);
    EXPECT_EQ (view->nodeAt ({ mid.x, mid.y + 3.5f }), 0);
    EXPECT_EQ (view->nodeAt ({ mid.x + 23.0f, mid.y }), 0);
    EXPECT_EQ (view->nodeAt ({ mid.x, mid.y - 24.5f }), -1);

    // A press away from every node selects nothing, and a drag then moves nothing.
    const juce::Point<float> empty (view->xForFrequency (1000.0), view->yForGain (20.0));
    view->mouseDown (mouseAt (*view, empty, empty));
    EXPECT_EQ (view->getSelectedNode(), -1);
    view->mouseDrag (mouseAt (*view, empty + juce::Point<float> (50.0f, 50.0f), empty));
    view->mouseUp (mouseAt (*view, empty, empty));
    EXPECT_EQ (value ("mid_low"), 0.0f);
    EXPECT_EQ (value ("low_freq"), 180.0f);

    // The wheel falls back to the selected node; Prism Axis nodes have no width row.
    view->mouseDown (mouseAt (*view, mid, mid));
    view->mouseUp (mouseAt (*view, mid, mid));
    EXPECT_EQ (view->getSelectedNode(), 0) << "the last pressed node stays selected";
    wheel (empty, 1.0f);
    EXPECT_EQ (value ("low_freq"), 180.0f);
}

TEST_F (ViewFixture, HostSeesBeginChangeEndAroundEveryEdit)
{
    open (12);
    HostLog log;
    processor->addListener (&log);
    const int midGain = row ("mid_gain"), midFrequency = row ("mid_freq"), midQ = row ("mid_q");

    const auto from = view->nodePosition (2);
    view->mouseDown (mouseAt (*view, from, from));
    ASSERT_EQ (log.events.size(), 2u);
    EXPECT_EQ (log.events[0].kind, 'b');
    EXPECT_EQ (log.events[0].index, midGain);
    EXPECT_EQ (log.events[1].kind, 'b');
    EXPECT_EQ (log.events[1].index, midFrequency);
    EXPECT_EQ (view->getOpenGestureRows(), (std::vector<int> { midGain, midFrequency }));
    for (int i = 1; i <= 5; ++i)
        view->mouseDrag (mouseAt (*view, from + juce::Point<float> (10.0f * i, -5.0f * i), from));
    view->mouseUp (mouseAt (*view, from, from));

    // Every change lies between the begin and the end of its own row.
    std::vector<int> open;
    int changes = 0;
    for (const auto& e : log.events)
    {
        if (e.kind == 'b')
            open.push_back (e.index);
        else if (e.kind == 'e')
            open.erase (std::find (open.begin(), open.end(), e.index));
        else
        {
            ++changes;
            EXPECT_NE (std::find (open.begin(), open.end(), e.index), open.end()) << "change outside a gesture on row " << e.index;
        }
    }
    EXPECT_EQ (changes, 10);
    EXPECT_TRUE (open.empty());
    EXPECT_TRUE (view->getOpenGestureRows().empty());

    // Wheel: one begin, one change, one end on the width row.
    log.events.clear();
    wheel (view->nodePosition (2), 0.25f);
    ASSERT_EQ (log.events.size(), 3u);
    EXPECT_EQ (log.events[0].kind, 'b');
    EXPECT_EQ (log.events[1].kind, 'c');
    EXPECT_EQ (log.events[2].kind, 'e');
    for (const auto& e : log.events)
        EXPECT_EQ (e.index, midQ);

    // Double-click: gain, frequency and width reset, each inside its gesture.
    log.events.clear();
    view->mouseDoubleClick (mouseAt (*view, view->nodePosition (2), view->nodePosition (2), 2));
    const std::vector<char> kinds { 'b', 'c', 'b', 'c', 'b', 'c', 'e', 'e', 'e' };
    ASSERT_EQ (log.events.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ (log.events[i].kind, kinds[i]) << i;

    // A press left open by a lost release is closed by the next press, or by closing the window.
    log.events.clear();
    view->mouseDown (mouseAt (*view, view->nodePosition (3), view->nodePosition (3)));
    view->mouseDown (mouseAt (*view, view->nodePosition (0), view->nodePosition (0)));
    EXPECT_EQ (view->getOpenGestureRows(), (std::vector<int> { row ("hpf") }));
    editor.reset();
    const auto count = [&log] (char kind)
    { return std::count_if (log.events.begin(), log.events.end(), [kind] (const HostLog::Event& e) { return e.kind == kind; }); };
    EXPECT_EQ (count ('b'), 2);
    EXPECT_EQ (count ('e'), 2);
    processor->removeListener (&log);
}

// ---- Analyser ------------------------------------------------------------------

TEST_F (ViewFixture, SineReadsAtItsLevelAndBallisticsFall)
{
    open (13); // at its defaults a flat shelf: the output is the input
    // 3000 Hz is bin 128 exactly; a 0.5 sine in both channels sums to -6.02 dB.
    play (3000.0, 0.5f, 8);
    EXPECT_EQ (processor->getAnalysisTap().unread(), 4096u);
    view->timerCallback();
    EXPECT_EQ (processor->getAnalysisTap().unread(), 0u);
    const auto& spectrum = view->getSpectrum();
    EXPECT_NEAR (spectrum[128], -6.02f, 0.05f);
    EXPECT_LT (spectrum[64], -60.0f);
    EXPECT_LT (spectrum[300], -60.0f);

    // No new frames: 1.5 dB a tick, not below -100.
    const float peak = spectrum[128];
    view->timerCallback();
    EXPECT_FLOAT_EQ (spectrum[128], peak - 1.5f);
    for (int i = 0; i < 100; ++i)
        view->timerCallback();
    EXPECT_EQ (spectrum[128], -100.0f);

    // Silence being processed: 4 dB per analysed block (two here).
    play (3000.0, 0.5f, 4);
    view->timerCallback();
    const float loud = spectrum[128];
    play (3000.0, 0.0f, 8);
    view->timerCallback();
    EXPECT_FLOAT_EQ (spectrum[128], loud - 8.0f);
}

TEST_F (ViewFixture, TapFilledWhileClosedIsReadFirst)
{
    auto p = std::make_unique<Processor> (16);
    p->prepareToPlay (48000.0, 512);
    processor = std::move (p);
    play (1000.0, 0.5f, 40); // 20480 frames: the tap holds 16384 and drops the rest
    EXPECT_EQ (processor->getAnalysisTap().unread(), 16384u);
    editor = std::make_unique<Editor> (*processor);
    view = editor->getSpectrumView();
    EXPECT_EQ (processor->getAnalysisTap().unread(), 0u) << "opening analyses the stored frames";
    EXPECT_GT (view->getSpectrum()[(size_t) std::lround (1000.0 * 2048 / 48000)], -10.0f);

    // Only whole blocks of 2048 are analysed; the remainder waits for the next tick.
    play (1000.0, 0.5f, 7);
    view->timerCallback();
    EXPECT_EQ (processor->getAnalysisTap().unread(), 1536u);
    play (1000.0, 0.5f, 1);
    view->timerCallback();
    EXPECT_EQ (processor->getAnalysisTap().unread(), 0u);
}

TEST_F (ViewFixture, OverflowingOutputPinsTheBinsAndThenFalls)
{
    open (13);
    // A bypass fade mixes a huge finite dry signal into the tap; the transform overflows.
    auto& tap = processor->getAnalysisTap();
    for (int i = 0; i < 2048; ++i)
        tap.push ((i % 2 == 0 ? 3.0e38f : -3.0e38f), 3.0e38f);
    view->timerCallback();
    for (const float bin : view->getSpectrum())
    {
        ASSERT_TRUE (std::isfinite (bin));
        ASSERT_LE (bin, 60.0f);
    }
    for (int i = 0; i < 120; ++i)
        view->timerCallback();
    EXPECT_EQ (view->getSpectrum()[1000], -100.0f);
}

// ---- Pixels ---------------------------------------------------------------------

class ViewPixels : public ViewFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P (ViewPixels, SinePeakAndCurvesWhereTheyBelong)
{
    open (13);
    editor->setSize (GetParam(), GetParam() * editor->getDesignHeight() / 1100);
    setValue ("frequency", 4000.0f);
    setValue ("gain", 12.0f);
    play (3000.0, 0.5f, 8);
    view->timerCallback();
    const auto image = render();
    dumpIfAsked (image, "sine");

    // The spectrum fill rises highest in the column of 3 kHz. Its blue-green tint
    // tells it from the grey grid even where it covers a third of a pixel.
    const juce::Colour background (0xff0d151b);
    const auto tinted = [background] (juce::Colour c)
    { return (c.getGreen() - background.getGreen()) - (c.getRed() - background.getRed()) >= 5; };
    int topColumn = -1, topRow = image.getHeight();
    for (int x = 43; x < view->getWidth() - 43; ++x)
        for (int y = 29; y < topRow; ++y)
            if (tinted (image.getPixelAt (x, y)))
            {
                topColumn = x, topRow = y;
                break;
            }
    EXPECT_NEAR (topColumn, view->xForFrequency (3000.0), 3.0);
    // One column wide at its tip, the peak covers little of its top pixels: it shows
    // from a little below its level, and well above the level 6 dB down.
    const float peakLevel = view->getSpectrum()[128];
    EXPECT_GE (topRow, view->yForLevel (peakLevel) - 1.0f);
    EXPECT_LT (topRow, view->yForLevel (peakLevel - 6.0f));
    EXPECT_GT (view->getSpectrum()[128], -6.0f) << "the shelf lifts the tone";

    // The boost: the gold curve high above the 0 dB line at 15 kHz, on it at 100 Hz.
    const juce::Colour gold (0xffefc478);
    const auto sampleRate = processor->getProcessingRate();
    float values[32] {};
    for (int i = 0; i < processor->getDescriptor().count; ++i)
        values[i] = value (i);
    for (const double f : { 100.0, 15000.0 })
    {
        const int x = (int) view->xForFrequency (f) + 1;
        const double expectedDb = 20.0 * std::log10 (std::abs (qorsuite::responseAt (13, values, view->frequencyForX ((float) x), sampleRate)));
        int distance = 0;
        const int y = rowNearestColour (image, x, (int) view->yForGain (expectedDb), 4, gold, distance);
        EXPECT_LT (distance, 60) << f;
        EXPECT_NEAR (y, view->yForGain (expectedDb), 2.0) << f;
        if (f > 10000.0)
            EXPECT_LT (y, view->yForGain (10.0)) << "above the 0 dB line";
    }

    // Bypass: the curve lies on the 0 dB line.
    setValue ("bypass", 1.0f);
    const auto bypassed = render();
    int distance = 0;
    const int x = (int) view->xForFrequency (15000.0);
    EXPECT_NEAR (rowNearestColour (bypassed, x, (int) view->yForGain (0.0), 4, gold, distance), view->yForGain (0.0), 1.5);
    EXPECT_LT (distance, 60);
}

TEST_P (ViewPixels, SecondCurveAndSelectedNodeRing)
{
    open (18);
    editor->setSize (GetParam(), GetParam() * editor->getDesignHeight() / 1100);
    setValue ("side_high", 12.0f);
    setValue ("mix", 100.0f);
    const auto node = view->nodePosition (1);
    const auto unselected = render();
    view->mouseDown (mouseAt (*view, node, node));
    view->mouseUp (mouseAt (*view, node, node));
    const auto image = render();
    dumpIfAsked (image, "midside");

    // Teal (side) rises at the top end, gold (mid) stays on the 0 dB line.
    const int x = (int) view->xForFrequency (16000.0);
    int distance = 0;
    EXPECT_LT (rowNearestColour (image, x, (int) view->yForGain (12.0), 5, juce::Colour (0xff82d9cf), distance), view->yForGain (9.0));
    EXPECT_LT (distance, 60);
    EXPECT_NEAR (rowNearestColour (image, x, (int) view->yForGain (0.0), 3, juce::Colour (0xffefc478), distance), view->yForGain (0.0), 1.5);
    EXPECT_LT (distance, 60);

    // The white ring of the selected node, 10 pixels out.
    EXPECT_EQ (view->getSelectedNode(), 1);
    const auto brightest = [] (const juce::Image& im, int px, int py)
    {
        float b = 0.0f;
        for (int y = py - 1; y <= py + 1; ++y)
            b = std::max (b, im.getPixelAt (px, y).getBrightness());
        return b;
    };
    EXPECT_GT (brightest (image, (int) node.x, (int) node.y - 10), brightest (unselected, (int) node.x, (int) node.y - 10) + 0.3f);
}

INSTANTIATE_TEST_SUITE_P (Scales, ViewPixels, ::testing::Values (1100, 1650));

// ---- Placement and lifetime ----------------------------------------------------

TEST_F (ViewFixture, ShownForSpectrumProductsOnlyWithTheirTexts)
{
    for (int product : { 2, 10, 19, 20, 25, 57 })
    {
        open (product);
        EXPECT_EQ (view, nullptr) << product;
    }
    for (int product = 11; product <= 18; ++product)
    {
        open (product);
        ASSERT_NE (view, nullptr) << product;
        EXPECT_EQ (view->getName(), "Interactive spectrum EQ");
        EXPECT_EQ (view->getParentComponent(), editor.get());
        EXPECT_TRUE (view->isVisible());
        EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (55, 120, 990, 240)) << product;
        EXPECT_TRUE (view->isTimerRunning());
        EXPECT_EQ (view->getTimerInterval(), 33);
        const auto title = view->titleText(), help = view->helpText();
        if (product == 17)
            EXPECT_EQ (title, "DYNAMIC EQ  /  gold: range  |  teal: active response");
        else if (product == 18)
            EXPECT_EQ (title, "MID / SIDE EQ  /  gold: mid  |  teal: side");
        else
            EXPECT_EQ (title, "SPECTRUM EQ  /  gold: filter response");
        if (product == 15 || product == 17)
            EXPECT_EQ (help, juce::String ("Frequency and Q are linked across bands  |  vertical drag: individual ")
                                 + (product == 15 ? "gain" : "range") + "  |  FFT: output");
        else
            EXPECT_EQ (help, "Drag nodes: gain / frequency  |  wheel: Q  |  double-click: reset   |   FFT: stereo output, dBFS");
    }
}

TEST_F (ViewFixture, OpenedBeforePreparingAndFollowingARateChange)
{
    open (15, 0.0, false);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->sampleRate(), 48000.0);
    EXPECT_EQ (view->maxFrequency(), 20000.0);
    render();
    view->timerCallback();

    // At 32 kHz the axis ends at 14400 Hz: a node set above sits at the right edge.
    processor->prepareToPlay (32000.0, 256);
    EXPECT_EQ (view->maxFrequency(), 14400.0);
    setValue ("frequency", 1.5f); // band 6 at 18 kHz
    EXPECT_FLOAT_EQ (view->nodePosition (5).x, 42.0f + (float) (view->getWidth() - 84));
    render();
    // An unusable rate runs the engine at 44.1 kHz; the view draws for that rate.
    processor->prepareToPlay (0.0, 256);
    EXPECT_EQ (view->sampleRate(), 44100.0);
    play (1000.0, 0.5f, 8);
    view->timerCallback();
    render();
}

TEST_F (ViewFixture, ResizedToTheWindowLimitsAndBeyond)
{
    open (16);
    const int h = editor->getDesignHeight();
    editor->setSize (1650, h * 3 / 2);
    const float sy = (float) editor->getHeight() / (float) h;
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (82, (int) (120.0f * sy), 1485, (int) (240.0f * sy)));
    EXPECT_NEAR (view->xForFrequency (20000.0), 1485.0f - 42.0f, 1e-3f);
    EXPECT_NEAR (view->yForGain (-24.0), (float) view->getHeight() - 32.0f, 1e-3f);
    render();
    editor->setSize (990, h * 9 / 10);
    EXPECT_EQ (view->getWidth(), 891);
    render();
    // Smaller than its margins (a host may lay it out at any size for a moment).
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (60, 40), juce::Point<int> (84, 60) })
    {
        view->setSize (size.x, size.y);
        if (size.x > 0)
            render();
        const auto at = juce::Point<float> (10.0f, 10.0f);
        view->mouseDown (mouseAt (*view, at, at));
        view->mouseDrag (mouseAt (*view, at + juce::Point<float> (5.0f, 5.0f), at));
        view->mouseUp (mouseAt (*view, at, at));
    }
}

TEST (EditorLifecycle, SpectrumViewClosedAndReopenedWhileTheTapIsWritten)
{
    Processor processor (17);
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int n = 0;
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i, ++n)
                    buffer.setSample (c, i, 0.3f * std::sin (0.07f * (float) (n % 100000)));
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            ++blocks;
            // A device asks every few milliseconds; a spinning writer would starve the editor's thread.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* view = static_cast<Editor*> (editor.get())->getSpectrumView();
        ASSERT_NE (view, nullptr);
        for (int tick = 0; tick < 3; ++tick)
        {
            view->timerCallback();
            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paintEntireComponent (g, false);
        }
        qorhost::pumpMessages (5);
        ASSERT_LE (processor.getAnalysisTap().unread(), qorsuite::AnalysisTap::capacity);
    }
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
