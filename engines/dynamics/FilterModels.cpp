// Vortex Howl and Mouth Drift: a saturating ladder whose cutoff follows the
// level, and vowel resonators that glide between formant sets.
#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Ladder feedback at full resonance: just short of self-oscillation at 4.
constexpr double fullFeedback = 3.95;
// One-pole smoothing of the last stage at the doubled rate, taming the top octave.
constexpr double outputSmoothing = 0.65;

// Formants in Hz for the five vowel positions, and their weights in the sum.
constexpr float formants[5][3] { { 800.0f, 1150.0f, 2900.0f },
                                 { 400.0f, 1700.0f, 2600.0f },
                                 { 300.0f, 2200.0f, 3000.0f },
                                 { 500.0f, 800.0f, 2600.0f },
                                 { 350.0f, 650.0f, 2400.0f } };
constexpr float formantWeights[3] { 1.0f, 0.7f, 0.4f };

// Their natural logarithms, for the geometric glide; taken once at load time
// (never lazily, so the audio thread meets no initialisation guard).
const std::array<std::array<float, 3>, 5> formantLogs = []
{
    std::array<std::array<float, 3>, 5> logs {};
    for (size_t v = 0; v < 5; ++v)
        for (size_t j = 0; j < 3; ++j)
            logs[v][j] = std::log (formants[v][j]);
    return logs;
}();

// As in the biquad section, the ladder's memories go to 0 together (one zeroed
// alone while the loop still rings would feed it), or alone once only a trace.
void flushTogether (double (&s)[4], double& smoothed) noexcept
{
    const double largest = std::max (std::max (std::fabs (s[0]), std::fabs (s[1])),
                                     std::max (std::max (std::fabs (s[2]), std::fabs (s[3])), std::fabs (smoothed)));
    if (largest < memoryFloorDouble)
    {
        s[0] = s[1] = s[2] = s[3] = smoothed = 0.0;
        return;
    }
    for (auto& state : s)
        if (std::fabs (state) < memoryTraceDouble)
            state = 0.0;
    if (std::fabs (smoothed) < memoryTraceDouble)
        smoothed = 0.0;
}

// One step of the four-pole ladder at the doubled rate (trapezoidal integrators
// with tanh in each stage and around the feedback loop), for both channels side
// by side so that the processor can work on one while the other waits.
struct LadderStep
{
    double g, G, G2, G3, feedback, loopDenominator;

    void run (double (&sL)[4], double& smoothedL, double inputL, double (&sR)[4], double& smoothedR, double inputR) const noexcept
    {
        const double estimateL = (G3 * sL[0] + G2 * sL[1] + G * sL[2] + sL[3]) / (1.0 + g);
        const double estimateR = (G3 * sR[0] + G2 * sR[1] + G * sR[2] + sR[3]) / (1.0 + g);
        double stageL = std::tanh ((inputL - feedback * estimateL) / loopDenominator);
        double stageR = std::tanh ((inputR - feedback * estimateR) / loopDenominator);
        // The states' own tangents do not wait for the stage inputs.
        double stateL[4], stateR[4];
        for (int i = 0; i < 4; ++i)
        {
            stateL[i] = std::tanh (sL[i]);
            stateR[i] = std::tanh (sR[i]);
        }
        for (int i = 0; i < 4; ++i)
        {
            const double vL = G * (std::tanh (stageL) - stateL[i]);
            const double vR = G * (std::tanh (stageR) - stateR[i]);
            const double yL = sL[i] + vL;
            const double yR = sR[i] + vR;
            sL[i] = yL + vL;
            sR[i] = yR + vR;
            stageL = yL;
            stageR = yR;
        }
        smoothedL = smoothedL + outputSmoothing * (stageL - smoothedL);
        smoothedR = smoothedR + outputSmoothing * (stageR - smoothedR);
        flushTogether (sL, smoothedL);
        flushTogether (sR, smoothedR);
    }
};
} // namespace

void DynamicsEngine::runVortexHowl (const float* p, float* left, float* right, int count) noexcept
{
    const auto levelFollower = follower (0, controlTime (p[4]), controlTime (3.0f * p[4]), count);
    const float drive = gain (0, p[2]);
    // Resonance thins the pass band; up to +3.5 dB puts the level back.
    const float compensation = 1.0f + 0.5f * p[1];
    const float outputGain = gain (1, p[5]);
    const float mix = 0.01f * p[6];

    LadderStep step;
    const auto coefficientsFor = [&] (double cutoff)
    {
        if (! (cachesEnabled && cutoff == ladder.cutoff && sameBits (p[1], ladder.resonance) && sampleRate == ladder.rate))
        {
            ladder.cutoff = cutoff;
            ladder.resonance = p[1];
            ladder.rate = sampleRate;
            ladder.g = std::tan (pi * cutoff / (2.0 * sampleRate)); // prewarped at the doubled rate
            ladder.G = ladder.g / (1.0 + ladder.g);
            ladder.G2 = ladder.G * ladder.G;
            ladder.G3 = ladder.G2 * ladder.G;
            ladder.feedback = fullFeedback * static_cast<double> (p[1]);
            ladder.loopDenominator = 1.0 + ladder.feedback * ladder.G2 * ladder.G2;
        }
        step = { ladder.g, ladder.G, ladder.G2, ladder.G3, ladder.feedback, ladder.loopDenominator };
    };

    float level = envelope[0];
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        levelFollower.step (level, std::max (std::fabs (L), std::fabs (R)));

        // Tracking is in octaves per unit of linear level.
        const double tracked = static_cast<double> (p[0]) * std::exp2 (static_cast<double> (p[3]) * static_cast<double> (level));
        coefficientsFor (std::min (std::max (tracked, 20.0), 0.4 * sampleRate));

        step.run (ladderState[0], smoothedOutput[0], (previousInput[0] + L) * 0.5f * drive,
                  ladderState[1], smoothedOutput[1], (previousInput[1] + R) * 0.5f * drive);
        step.run (ladderState[0], smoothedOutput[0], L * drive, ladderState[1], smoothedOutput[1], R * drive);
        previousInput[0] = L;
        previousInput[1] = R;

        left[i] = mixed (L, static_cast<float> (smoothedOutput[0]) * compensation * outputGain, mix);
        right[i] = mixed (R, static_cast<float> (smoothedOutput[1]) * compensation * outputGain, mix);
    }
    envelope[0] = level;
    reduction = 0.0f;
}

void DynamicsEngine::runMouthDrift (const float* p, float* left, float* right, int count) noexcept
{
    const float shift = std::exp2 (p[5] / 12.0f);
    const double phaseStep = twoPi * static_cast<double> (p[2]) / sampleRate;
    const float outputGain = gain (0, p[6]);
    const float mix = 0.01f * p[7];

    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        const float position = p[0] + p[1] + static_cast<float> (std::sin (lfoPhase)) * p[3];

        // Below the first vowel or beyond the last the set holds.
        int lo = 0, hi = 1;
        float t = 0.0f;
        if (position > 4.0f)
            lo = hi = 4;
        else if (position >= 0.0f)
        {
            lo = static_cast<int> (position);
            t = position - static_cast<float> (lo);
            hi = std::min (lo + 1, 4);
        }

        float wetLeft = 0.0f, wetRight = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            const float frequency = shift * std::exp (t * formantLogs[(size_t) hi][(size_t) j] + (1.0f - t) * formantLogs[(size_t) lo][(size_t) j]);
            designPair (2 * j, SectionType::BandPass, frequency, p[4], 0.0);
            // Parallel resonators: each hears the dry input, not the one before.
            wetLeft += formantWeights[j] * static_cast<float> (sections[2 * j].process (L));
            wetRight += formantWeights[j] * static_cast<float> (sections[2 * j + 1].process (R));
        }

        lfoPhase += phaseStep;
        if (lfoPhase >= twoPi)
            lfoPhase -= twoPi;

        left[i] = mixed (L, wetLeft * outputGain, mix);
        right[i] = mixed (R, wetRight * outputGain, mix);
    }
    reduction = 0.0f;
}

} // namespace qorsuite
