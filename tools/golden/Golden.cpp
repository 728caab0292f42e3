/*
 * Builds the reference material for golden-render tests and reads and writes the golden files.
 * casesFor gives a product's cases: the defaults, then at most one setting. renderWhole prepares a
 * hosted instance, applies that setting, and renders the fixed test signal or, for instruments,
 * the fixed test notes. renderCase thins the render to interleaved left and right points, and
 * writeGolden stores those points for every case in a text file. readGolden parses that file and
 * checks it, and compare measures a new render against it by RMS difference with a relative and an
 * absolute tolerance.
 */
#include "tools/golden/Golden.h"

#include "core/Catalog.h"
#include "tools/hosting/HostedModule.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qorgolden
{

namespace
{
// The one setting each assigned product is also rendered with: a control that
// puts the product's model audibly to work on the test signal or notes.
const char* settingFor (int productId)
{
    // The value is in the parameter's own units and is passed as text; casesFor splits it at the
    // "=".
    switch (productId)
    {
        case 2: return "input=24";
        case 3: return "threshold=-30";
        case 4: return "drive=15";
        case 5: return "crush=90";
        case 6: return "attack=12";
        case 7: return "threshold=-15";
        case 8: return "threshold=-40";
        case 9: return "ceiling=-6";
        case 10: return "ratio=8";
        case 11: return "low_boost=9";
        case 12: return "mid_gain=9";
        case 13: return "gain=9";
        case 14: return "boost=12";
        case 15: return "gain3=9";
        case 16: return "gain6=9";
        case 17: return "threshold=-40";
        case 18: return "side_high=9";
        case 19: return "cutoff=800";
        case 20: return "vowel=2";
        case 21: return "drive=15";
        case 22: return "drive=12";
        case 23: return "drive=15";
        case 24: return "drive=20";
        case 25: return "drive=18";
        case 26: return "drive=15";
        case 27: return "drive=24";
        case 28: return "fuzz=24";
        case 29: return "fold=6";
        case 30: return "bits=6";
        case 31: return "size=1.8";
        case 32: return "decay=6";
        case 33: return "tension=0.9";
        case 34: return "size=1.8";
        case 35: return "size=1.8";
        case 36: return "time=120";
        case 37: return "time=120";
        case 38: return "feedback=0.8";
        case 39: return "time1=60";
        case 40: return "shift=-12";
        case 41: return "depth=8";
        case 42: return "feedback=0.8";
        case 43: return "rate=3";
        case 44: return "fast=1";
        case 45: return "rate=5";
        case 46: return "width=1.8";
        case 47: return "detune=25";
        case 48: return "shift=-500";
        case 49: return "clarity=9";
        case 50: return "key=1";
        case 51: return "interval1=-5";
        case 52: return "gain=30";
        case 53: return "lowcut=250";
        case 54: return "drive=20";
        case 55: return "cutoff=900";
        case 56: return "cutoff=600";
        case 57: return "index2=6";
        case 58: return "position=0.8";
        case 59: return "tine=0.9";
        case 60: return "draw1=8";
        case 61: return "pitch=-7";
        case 62: return "drop=24";
        default: return nullptr; // unassigned IDs: the fallback has no controls
    }
}

// Deterministic noise in [-1, 1), the same on every machine.
struct Noise
{
    uint32_t state;
    float next() noexcept
    {
        // Each call takes one linear congruential step modulo 2^32. The top 24 bits, divided by
        // 2^23, fall in [0, 2), so subtracting 1 gives [-1, 1). A given starting state always
        // yields the same sequence.
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

double sine (double hz, double t) { return std::sin (2.0 * juce::MathConstants<double>::pi * hz * t); }

// 0 before start, 1 after start + 3 ms, a raised-cosine ramp between.
double rampFrom (double start, double t)
{
    // At start + 1.5 ms, x is 0.5 and the ramp is at 0.5. The cosine shape starts and ends with
    // zero slope, so the level changes without a click.
    const double x = (t - start) / 0.003;
    return x <= 0.0 ? 0.0 : (x >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x));
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, int productId, const juce::String& id)
{
    // The LV2 hosting names a parameter by its URI, which ends in the parameter's ID.
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == id || hosted->getParameterID().endsWith (":" + id))
                return parameter;
    // The VST3 hosting numbers them; ours come in catalog row order.
    const auto descriptor = qorsuite::describeProduct (productId);
    // The index fallback is bounded by both the catalog's row count and the instance's parameter
    // count, so a module with fewer parameters yields null instead of reading past its list.
    for (int i = 0; i < descriptor.count && i < instance.getParameters().size(); ++i)
        if (id == descriptor.rows[i].id)
            return instance.getParameters()[i];
    return nullptr;
}

double rms (const std::vector<double>& values)
{
    double sum = 0.0;
    for (const auto v : values)
        sum += v * v;
    // An empty list gives 0 instead of dividing by zero.
    return values.empty() ? 0.0 : std::sqrt (sum / (double) values.size());
}
} // namespace

std::vector<Case> casesFor (int productId)
{
    // The defaults case always comes first, so a golden file's first column pair is the product at
    // its defaults. Product 25 then adds Case { "drive", "18" }.
    std::vector<Case> cases { Case {} };
    if (const auto* setting = settingFor (productId))
    {
        const juce::String text (setting);
        cases.push_back ({ text.upToFirstOccurrenceOf ("=", false, false), text.fromFirstOccurrenceOf ("=", false, false) });
    }
    return cases;
}

juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, renderFrames);
    signal.clear();
    // A fixed seed keeps the noise, and with it the whole signal, identical from run to run.
    Noise noise { 12345u };
    for (int i = 0; i < renderFrames; ++i)
    {
        const double t = i / sampleRate;
        // Tones at about -24 dBFS, then at about -4 dBFS with some noise.
        const double level = 0.06 * (rampFrom (0.0, t) - rampFrom (0.3, t)) + 0.6 * (rampFrom (0.3, t) - rampFrom (0.6, t));
        // Noise is mixed in only during the loud stretch. Left and right each draw their own value
        // from the shared generator, so they get different noise.
        const double hiss = (t >= 0.3 && t < 0.6) ? 0.1 : 0.0;
        double left = level * (0.6 * sine (110.0, t) + 0.3 * sine (1100.0, t) + 0.1 * sine (5000.0, t) + hiss * noise.next());
        double right = level * (0.6 * sine (165.0, t) + 0.3 * sine (880.0, t) + 0.1 * sine (3300.0, t) + hiss * noise.next());
        // A 20 ms burst of noise; a single voice off its scale note (225 Hz, between
        // A and A sharp) for the pitch products; silence for tails, and a click.
        if (t >= 0.6 && t < 0.62)
        {
            left += 0.5 * noise.next();
            right += 0.5 * noise.next();
        }
        // The voice is identical in both channels: a 225 Hz tone with two harmonics at half and
        // quarter level, from 0.64 s to about 0.78 s.
        const double voice = 0.3 * (rampFrom (0.64, t) - rampFrom (0.78, t))
                           * (sine (225.0, t) + 0.5 * sine (450.0, t) + 0.25 * sine (675.0, t));
        left += voice;
        right += voice;
        signal.setSample (0, i, (float) left);
        signal.setSample (1, i, (float) right);
    }
    // The click is a single sample, opposite in sign on the two channels, placed after the voice
    // has ended.
    const int click = (int) (0.8 * sampleRate);
    signal.setSample (0, click, 0.8f);
    signal.setSample (1, click, -0.6f);
    return signal;
}

juce::MidiBuffer testNotes()
{
    struct Note { double on, off; int key; int velocity; };
    // A chord built up note by note, drum-map notes (kick, snare, hat) under it,
    // the chord released, then a single high note.
    const Note notes[] { { 0.0, 0.5, 48, 100 }, { 0.05, 0.5, 60, 80 },  { 0.1, 0.5, 64, 64 },   { 0.15, 0.5, 67, 110 },
                         { 0.3, 0.35, 36, 120 }, { 0.35, 0.4, 38, 100 }, { 0.4, 0.45, 42, 90 }, { 0.6, 0.8, 72, 127 } };
    juce::MidiBuffer events;
    for (const auto& note : notes)
    {
        // Times in seconds become rounded sample offsets, so a note at 0.05 s lands on sample 0.05
        // × sampleRate. Every note is on channel 1 and has a matching note-off.
        events.addEvent (juce::MidiMessage::noteOn (1, note.key, (juce::uint8) note.velocity), (int) std::lround (note.on * sampleRate));
        events.addEvent (juce::MidiMessage::noteOff (1, note.key), (int) std::lround (note.off * sampleRate));
    }
    return events;
}

juce::AudioBuffer<float> renderWhole (juce::AudioPluginInstance& instance, int productId, const Case& renderedCase,
                                      juce::String& error)
{
    // Instruments get silent input and the test notes as MIDI; effects get the test signal and no
    // MIDI.
    const bool instrument = qorsuite::describeProduct (productId).traits.instrument;
    // The setting is made on the prepared instance, so it reaches the plug-in with
    // the first block as a host's automation would, and the VST3 and the LV2
    // hosting deliver it alike. (An LV2 plug-in is prepared before any saved state
    // reaches it, so a setting made before preparing would glide in there but not
    // in a VST3 module.)
    instance.prepareToPlay (sampleRate, blockSize);
    if (renderedCase.parameterId.isNotEmpty())
    {
        auto* parameter = findParameter (instance, productId, renderedCase.parameterId);
        // A missing parameter, or a value the hosting will not take, ends the render with an error
        // and an empty buffer. The instance is released before returning, just as on the normal
        // path.
        if (parameter == nullptr || ! qorhost::setParameterFromText (*parameter, renderedCase.value))
        {
            error = "cannot set " + renderedCase.describe() + " on " + instance.getName();
            instance.releaseResources();
            return {};
        }
    }

    juce::AudioBuffer<float> input (2, renderFrames);
    input.clear();
    if (! instrument)
        input = testSignal();
    auto output = qorhost::renderThrough (instance, input, blockSize, instrument ? testNotes() : juce::MidiBuffer());
    instance.releaseResources();
    return output;
}

std::vector<float> renderCase (juce::AudioPluginInstance& instance, int productId, const Case& renderedCase,
                               juce::String& error)
{
    const auto output = renderWhole (instance, productId, renderedCase, error);
    std::vector<float> points;
    // A short or empty render, such as one after a failed setting, gives no points, and compare
    // then treats it as a size mismatch against the golden data.
    if (output.getNumSamples() < renderFrames)
        return points;
    // Points are interleaved left then right for each kept frame, and kept frame k is output frame
    // k × keepEvery.
    points.reserve ((size_t) keptFrames * 2);
    for (int k = 0; k < keptFrames; ++k)
        for (int c = 0; c < 2; ++c)
            points.push_back (output.getSample (c, k * keepEvery));
    return points;
}

juce::File goldenFile (const juce::File& folder, int productId)
{
    return folder.getChildFile (juce::String (productId) + ".golden");
}

std::optional<Golden> readGolden (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no golden render " + file.getFullPathName();
        return {};
    }
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    Golden golden;
    // Stays -1 until the "frames" line is read, so any data line before it is rejected.
    int frames = -1;
    int row = 0;
    for (const auto& line : lines)
    {
        if (line.startsWithChar ('#') || line.trim().isEmpty())
            continue;
        if (line.startsWith ("product "))
            golden.productId = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        else if (line.startsWith ("case "))
        {
            const auto text = line.fromFirstOccurrenceOf (" ", false, false).trim();
            golden.cases.push_back (text == "defaults" ? Case {}
                                                       : Case { text.upToFirstOccurrenceOf ("=", false, false),
                                                                text.fromFirstOccurrenceOf ("=", false, false) });
        }
        else if (line.startsWith ("frames "))
        {
            frames = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
            // Each case gets its own point list, sized by the case lines read so far, so the case
            // lines must come before "frames".
            golden.points.assign (golden.cases.size(), {});
        }
        else
        {
            const auto values = juce::StringArray::fromTokens (line, " ", "");
            // A data line must hold a left and a right value for every case, and no more data
            // lines are accepted than "frames" announced.
            if (frames < 0 || values.size() != 2 * (int) golden.cases.size() || row >= frames)
            {
                error = file.getFileName() + ": unexpected line '" + line + "'";
                return {};
            }
            // Value v belongs to case v / 2, alternating left and right, so each case's list ends
            // up in the same interleaved order that renderCase produces.
            for (int v = 0; v < values.size(); ++v)
                golden.points[(size_t) v / 2].push_back (std::strtof (values[v].toRawUTF8(), nullptr));
            ++row;
        }
    }
    // Rejects a file with no product line, no cases, a frame count other than keptFrames, or fewer
    // data rows than it announced.
    if (golden.productId < 0 || golden.cases.empty() || frames != keptFrames || row != frames)
    {
        error = file.getFileName() + ": not a complete golden render of " + juce::String (keptFrames) + " frames";
        return {};
    }
    return golden;
}

bool writeGolden (const juce::File& file, const Golden& golden, const juce::String& productName)
{
    juce::String text;
    // Lines starting with "#" are skipped by readGolden, so the header is for people only.
    text << "# Golden render of product " << golden.productId << ", \"" << productName << "\": "
         << (int) sampleRate << " Hz, " << renderFrames << " frames in blocks of " << blockSize << ", every "
         << keepEvery << "th frame kept.\n"
         << "# Written by scripts/golden.sh; each line holds left and right of every case in turn.\n"
         << "product " << golden.productId << "\n";
    for (const auto& c : golden.cases)
        text << "case " << c.describe() << "\n";
    text << "frames " << keptFrames << "\n";
    // %.6g keeps six significant digits, so 0.1234567 is written as 0.123457; a reloaded golden is
    // close to the rendered points but not equal to them.
    char number[32];
    for (int k = 0; k < keptFrames; ++k)
    {
        for (size_t c = 0; c < golden.cases.size(); ++c)
            for (int channel = 0; channel < 2; ++channel)
            {
                std::snprintf (number, sizeof (number), "%.6g", (double) golden.points[c][(size_t) (2 * k + channel)]);
                // Only the first value on a line has no leading space, which matches readGolden's
                // split on single spaces.
                text << (c + (size_t) channel == 0 ? "" : " ") << number;
            }
        text << "\n";
    }
    // Written with "\n" line endings on every platform.
    return file.replaceWithText (text, false, false, "\n");
}

juce::String Comparison::describe() const
{
    // Shows the error relative to the golden RMS when that RMS is above zero, so 0.001 against 0.1
    // gives -40.0 dB relative. Against a silent golden it shows the error itself, marked absolute.
    const auto db = [] (double x) { return x > 0.0 ? juce::String (20.0 * std::log10 (x), 1) + " dB" : juce::String ("-inf dB"); };
    return "difference RMS " + juce::String (errorRms, 9) + " against golden RMS " + juce::String (goldenRms, 6) + " ("
         + db (goldenRms > 0.0 ? errorRms / goldenRms : errorRms) + (goldenRms > 0.0 ? " relative" : " absolute") + ")";
}

Comparison compare (const std::vector<float>& rendered, const std::vector<float>& golden)
{
    Comparison result;
    // A render of the wrong length, including an empty one, gets an infinite error.
    if (rendered.size() != golden.size())
    {
        result.errorRms = std::numeric_limits<double>::infinity();
        return result;
    }
    std::vector<double> difference (golden.size()), reference (golden.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        difference[i] = (double) rendered[i] - (double) golden[i];
        reference[i] = golden[i];
    }
    // The reference RMS is taken over the same interleaved points, so the allowed error scales
    // with the golden's overall level: errorRms must be at most relativeTolerance × goldenRms +
    // absoluteTolerance.
    result.errorRms = rms (difference);
    result.goldenRms = rms (reference);
    // False for a NaN anywhere in the render, too.
    result.agrees = result.errorRms <= relativeTolerance * result.goldenRms + absoluteTolerance;
    return result;
}

} // namespace qorgolden
