#include "engines/ForceInline.h"
#include "engines/colour/ColourEngine.h"
#include "engines/colour/DelayLine.h"
#include "engines/colour/PitchAnalysis.h"
#include "engines/colour/ScaleSnap.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace colour;

namespace
{
constexpr float noPitchNote = 60.0f; // without a pitch the input is treated as middle C

// Keeps a read phase in [0, 1). The phases move by far less than a turn per
// sample, so the floor is -1, 0 or 1 but for a stray value.
double wrapPhase (double phase) noexcept
{
    if (phase >= 0.0 && phase < 1.0)
        return phase;
    if (phase >= 1.0 && phase < 2.0)
        return phase - 1.0;
    if (phase >= -1.0 && phase < 0.0)
        return phase - -1.0;
    return phase - std::floor (phase);
}
} // namespace

void ColourEngine::runSingerLantern (float* dry, float* wet, const float* p) noexcept
{
    const float peak = std::max (std::fabs (dry[0]), std::fabs (dry[1]));
    envelope = envelope + (peak > envelope ? envelopeAttackGain : envelopeReleaseGain) * (peak - envelope);

    const float front = p[0];
    const float level = 20.0f * std::log10 (std::max (1.0e-9f, envelope)) + 24.0f * front;
    // "Front" lifts quiet passages and leans on loud ones (2.5:1 above the knee at front 1).
    const float gain = decibelsToGain (3.0f * front - 0.6f * front * std::max (0.0f, level));
    const float clarity = dbAmount (caches.bandAmount[0], p[1]);
    const float weight = dbAmount (caches.bandAmount[1], p[2]);
    const float body = cornerGain (caches.toneGain, p[3]);

    for (int c = 0; c < 2; ++c)
    {
        const float x = dry[c];
        const float low = onePoleStep (lowState[c], x, body);
        const float mid = onePoleStep (bandState[c], x, fixedGain3500);
        wet[c] = (x + weight * low + clarity * (x - mid)) * gain;
    }
}

float ColourEngine::trackPitch (float left, float right) noexcept
{
    if (++decimationCounter >= decimation)
    {
        decimationCounter = 0;
        pitchRing[static_cast<size_t> (ringWrite)] = (left + right) * 0.5f;
        ringWrite = (ringWrite + 1) % pitchRingLength;
        if (++hopCounter > 127)
        {
            hopCounter = 0;
            detectedFrequency = analysePitch (pitchRing, ringWrite, sampleRate / decimation, *curves);
        }
    }

    pitchLine[0][pitchWrite] = left;
    pitchLine[1][pitchWrite] = right;
    pitchLinesQuiet = isZeroFrame (left, right) ? std::min (pitchLinesQuiet + 1, pitchLine[0].size()) : 0;

    if (detectedFrequency > 0.0f)
        return caches.detectedNote.get (detectedFrequency, [] (float hz) { return 69.0f + 12.0f * std::log2 (hz / 440.0f); });
    return noPitchNote;
}

// The raised-cosine weight goes to the first tap; the second tap, half a
// window away, gets the rest, so each tap is silent when it jumps. Both
// channels read at the same two positions.
QOR_FORCE_INLINE Pair ColourEngine::shiftedReads (double phase, double fade) const noexcept
{
    const auto size = pitchLine[0].size();
    const Tap first = tapAt (size, pitchWrite, phase * shifterWindow + shifterBase);
    const Tap second = tapAt (size, pitchWrite, wrapPhase (phase + 0.5) * shifterWindow + shifterBase);
    float out[2];
    for (int c = 0; c < 2; ++c)
        out[c] = static_cast<float> (readTap (pitchLine[c], first) * fade + readTap (pitchLine[c], second) * (1.0 - fade));
    return Pair::of (out[0], out[1]);
}

QOR_FORCE_INLINE Pair ColourEngine::alignedDry() const noexcept
{
    const Tap aligned = tapAt (pitchLine[0].size(), pitchWrite, static_cast<double> (latency));
    return Pair::of (readTap (pitchLine[0], aligned), readTap (pitchLine[1], aligned));
}

void ColourEngine::runPitchSteward (float* dry, float* wet, const float* p) noexcept
{
    if (pitchLine[0].empty())
        return;

    const float note = trackPitch (dry[0], dry[1]);
    float target = 1.0f;
    if (detectedFrequency > 0.0f)
        target = caches.ratioTarget[0].get ({ note, p[3], p[0], p[1] }, [] (const std::array<float, 4>& in) {
            const float detected = in[0], amount = in[1];
            const int snapped = snapToScale (detected, nearestWhole (in[2]), scaleFromRow (in[3]));
            return std::pow (2.0f, (static_cast<float> (snapped) - detected) * amount / 12.0f);
        });
    const float glide = caches.retuneGain.get (p[2], [this] (float ms) {
        return gainFromPole (std::exp (-1.0 / (static_cast<double> (ms) * 0.001 * sampleRate)));
    });
    correctionRatio += (target - correctionRatio) * glide;
    shifterPhase = wrapPhase (shifterPhase + (1.0 - static_cast<double> (correctionRatio)) / shifterWindow);

    // Within a hair of no correction the taps would only smear the signal.
    const bool bypassShifter = std::fabs (correctionRatio - 1.0f) < 1.0e-4f;
    const Pair aligned = alignedDry();
    Pair shifted = aligned;
    if (! bypassShifter)
    {
        const double phases[2] { shifterPhase, shifterPhase };
        double fade[2];
        curves->raisedCosines (phases, fade);
        shifted = shiftedReads (shifterPhase, fade[0]);
    }
    dry[0] = aligned.left();
    dry[1] = aligned.right();
    wet[0] = shifted.left();
    wet[1] = shifted.right();
    pitchWrite = pitchWrite + 1 == pitchLine[0].size() ? 0 : pitchWrite + 1;
}

// The harmony voices' ratios and read phases move on by a frame towards the
// intervals above `note`; the new phases also go to `phases` (when given),
// straight from registers rather than read back.
void ColourEngine::moveHarmonyVoices (float note, const float* p, double* phases) noexcept
{
    for (int v = 0; v < 2; ++v)
    {
        const float target = caches.ratioTarget[v].get ({ p[2 + v], note, p[0], p[1] }, [] (const std::array<float, 4>& in) {
            const float base = in[1];
            const int snapped = snapToScale (in[0] + base, nearestWhole (in[2]), scaleFromRow (in[3]));
            return std::pow (2.0f, (static_cast<float> (snapped) - base) / 12.0f);
        });
        voiceRatio[v] += (target - voiceRatio[v]) * harmonyGlideGain;
        voicePhase[v] = wrapPhase (voicePhase[v] + (1.0 - static_cast<double> (voiceRatio[v])) / shifterWindow);
        if (phases != nullptr)
            phases[v] = voicePhase[v];
    }
}

// The frame's aligned dry and its two voices, voice 0 on the left and voice 1
// on the right; spread pulls each out of the other side. Reads of lines
// holding nothing but +0 are +0 whatever their weights (which lie in 0..1),
// so silence skips them.
void ColourEngine::harmonyFrame (const double* phases, const double* fades, bool heard, float crossfeed, float* dry, float* wet) const noexcept
{
    Pair aligned = Pair::both (0.0f), first = aligned, second = aligned;
    if (heard)
    {
        aligned = alignedDry();
        first = shiftedReads (phases[0], fades[0]);
        second = shiftedReads (phases[1], fades[1]);
    }
    dry[0] = aligned.left();
    dry[1] = aligned.right();
    wet[0] = 0.6f * (1.0f * first.left() + crossfeed * second.left());
    wet[1] = 0.6f * (crossfeed * first.right() + 1.0f * second.right());
}

void ColourEngine::runChoraleTower (float* dry, float* wet, const float* p) noexcept
{
    if (pitchLine[0].empty())
        return;

    moveHarmonyVoices (trackPitch (dry[0], dry[1]), p);
    const bool heard = pitchLinesQuiet < pitchLine[0].size();
    double fade[2];
    if (heard)
        curves->raisedCosines (voicePhase, fade);
    harmonyFrame (voicePhase, fade, heard, 1.0f - p[4], dry, wet);
    pitchWrite = pitchWrite + 1 == pitchLine[0].size() ? 0 : pitchWrite + 1;
}

// A row of frames at a time: first every frame's input goes into the lines and
// the pitch tracker and its voices move on, then the tap weights of the row,
// then the reads. A frame reads nothing that a later frame of its row writes,
// as long as the line holds a row beyond the longest read; false, and nothing
// done, for shorter lines (and none), which go frame by frame.
bool ColourEngine::runChoraleTowerFrames (float* left, float* right, int count, const float* p) noexcept
{
    constexpr int rowFrames = 64;
    const auto size = pitchLine[0].size();
    if (static_cast<double> (size) < shifterBase + shifterWindow + static_cast<double> (latency) + 2.0 * rowFrames + 2.0)
        return false;

    const auto gainPair = Pair::both (outputGainOf (p)), mixPair = Pair::both (p[parameterCount - 1]);
    const float crossfeed = 1.0f - p[4];
    double phases[2 * rowFrames], fades[2 * rowFrames];
    bool heard[rowFrames];
    for (int start = 0; start < count; start += rowFrames)
    {
        const int n = std::min (rowFrames, count - start);
        float* const l = left + start;
        float* const r = right + start;
        const auto firstWrite = pitchWrite;
        for (int i = 0; i < n; ++i)
        {
            advanceClock();
            moveHarmonyVoices (trackPitch (l[i], r[i]), p, phases + 2 * i);
            heard[i] = pitchLinesQuiet < size;
            pitchWrite = pitchWrite + 1 == size ? 0 : pitchWrite + 1;
        }
        for (int i = 0; i < n; ++i)
            if (heard[i])
                curves->raisedCosines (phases + 2 * i, fades + 2 * i);
        pitchWrite = firstWrite;
        for (int i = 0; i < n; ++i)
        {
            // Reads of bounded input with weights in 0..1 stay finite, so no
            // frame here has memories to clear or outputs to repair.
            float dry[2] { l[i], r[i] }, wet[2];
            harmonyFrame (phases + 2 * i, fades + 2 * i, heard[i], crossfeed, dry, wet);
            const Pair d = Pair::of (dry[0], dry[1]);
            const Pair out = mixedFrame (Pair::of (wet[0], wet[1]), d, gainPair, mixPair);
            l[i] = out.left();
            r[i] = out.right();
            pitchWrite = pitchWrite + 1 == size ? 0 : pitchWrite + 1;
        }
    }
    return true;
}

} // namespace qorsuite
