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
Pair ColourEngine::shiftedReads (double phase, double fade) const noexcept
{
    const auto size = pitchLine[0].size();
    const Tap first = tapAt (size, pitchWrite, phase * shifterWindow + shifterBase);
    const Tap second = tapAt (size, pitchWrite, wrapPhase (phase + 0.5) * shifterWindow + shifterBase);
    float out[2];
    for (int c = 0; c < 2; ++c)
        out[c] = static_cast<float> (readTap (pitchLine[c], first) * fade + readTap (pitchLine[c], second) * (1.0 - fade));
    return Pair::of (out[0], out[1]);
}

Pair ColourEngine::alignedDry() const noexcept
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

void ColourEngine::runChoraleTower (float* dry, float* wet, const float* p) noexcept
{
    if (pitchLine[0].empty())
        return;

    const float note = trackPitch (dry[0], dry[1]);
    double fade[2];
    for (int v = 0; v < 2; ++v)
    {
        const float target = caches.ratioTarget[v].get ({ p[2 + v], note, p[0], p[1] }, [] (const std::array<float, 4>& in) {
            const float base = in[1];
            const int snapped = snapToScale (in[0] + base, nearestWhole (in[2]), scaleFromRow (in[3]));
            return std::pow (2.0f, (static_cast<float> (snapped) - base) / 12.0f);
        });
        voiceRatio[v] += (target - voiceRatio[v]) * harmonyGlideGain;
        voicePhase[v] = wrapPhase (voicePhase[v] + (1.0 - static_cast<double> (voiceRatio[v])) / shifterWindow);
    }
    // Voice 0 sits on the left, voice 1 on the right; spread pulls each out of the other side.
    const float crossfeed = 1.0f - p[4];
    Pair aligned = Pair::both (0.0f), first = aligned, second = aligned;
    // Reads of lines holding nothing but +0 are +0 whatever their weights
    // (which lie in 0..1), so silence skips them.
    if (pitchLinesQuiet < pitchLine[0].size())
    {
        curves->raisedCosines (voicePhase, fade);
        aligned = alignedDry();
        first = shiftedReads (voicePhase[0], fade[0]);
        second = shiftedReads (voicePhase[1], fade[1]);
    }
    dry[0] = aligned.left();
    dry[1] = aligned.right();
    wet[0] = 0.6f * (1.0f * first.left() + crossfeed * second.left());
    wet[1] = 0.6f * (crossfeed * first.right() + 1.0f * second.right());
    pitchWrite = pitchWrite + 1 == pitchLine[0].size() ? 0 : pitchWrite + 1;
}

} // namespace qorsuite
