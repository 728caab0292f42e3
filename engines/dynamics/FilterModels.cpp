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
// with tanh in each stage and around the feedback loop).
struct LadderStep
{
    double g, G, G2, G3, feedback, loopDenominator;

    void run (double (&s)[4], double& smoothed, double input) const noexcept
    {
        const double estimate = (G3 * s[0] + G2 * s[1] + G * s[2] + s[3]) / (1.0 + g);
        double stageInput = std::tanh ((input - feedback * estimate) / loopDenominator);
        for (auto& state : s)
        {
            const double v = G * (std::tanh (stageInput) - std::tanh (state));
            const double y = state + v;
            state = y + v;
            stageInput = y;
        }
        smoothed = smoothed + outputSmoothing * (stageInput - smoothed);
        flushTogether (s, smoothed);
    }
};
} // namespace

DynamicsEngine::Wet DynamicsEngine::runVortexHowl (const float* p, float L, float R, float x) noexcept
{
    envelopeStep (0, x, controlTime (p[4]), controlTime (3.0f * p[4]));

    // Tracking is in octaves per unit of linear level.
    const double tracked = static_cast<double> (p[0]) * std::exp2 (static_cast<double> (p[3]) * static_cast<double> (envelope[0]));
    const double cutoff = std::min (std::max (tracked, 20.0), 0.4 * sampleRate);

    LadderStep step;
    step.g = std::tan (pi * cutoff / (2.0 * sampleRate)); // prewarped at the doubled rate
    step.G = step.g / (1.0 + step.g);
    step.G2 = step.G * step.G;
    step.G3 = step.G2 * step.G;
    step.feedback = fullFeedback * static_cast<double> (p[1]);
    step.loopDenominator = 1.0 + step.feedback * step.G2 * step.G2;

    const float drive = gain (0, p[2]);
    // Resonance thins the pass band; up to +3.5 dB puts the level back.
    const float compensation = 1.0f + 0.5f * p[1];
    const float outputGain = gain (1, p[5]);

    const float input[2] { L, R };
    float out[2];
    for (int c = 0; c < 2; ++c)
    {
        const float v = input[c];
        step.run (ladderState[c], smoothedOutput[c], (previousInput[c] + v) * 0.5f * drive);
        step.run (ladderState[c], smoothedOutput[c], v * drive);
        previousInput[c] = v;
        out[c] = static_cast<float> (smoothedOutput[c]) * compensation * outputGain;
    }

    Wet wet;
    wet.left = out[0];
    wet.right = out[1];
    wet.mix = 0.01f * p[6];
    return wet;
}

DynamicsEngine::Wet DynamicsEngine::runMouthDrift (const float* p, float L, float R) noexcept
{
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

    const float shift = std::exp2 (p[5] / 12.0f);
    float wetLeft = 0.0f, wetRight = 0.0f;
    for (int j = 0; j < 3; ++j)
    {
        const float frequency = shift * std::exp (t * formantLogs[(size_t) hi][(size_t) j] + (1.0f - t) * formantLogs[(size_t) lo][(size_t) j]);
        designPair (2 * j, SectionType::BandPass, frequency, p[4], 0.0);
        // Parallel resonators: each hears the dry input, not the one before.
        wetLeft += formantWeights[j] * static_cast<float> (sections[2 * j].process (L));
        wetRight += formantWeights[j] * static_cast<float> (sections[2 * j + 1].process (R));
    }

    lfoPhase += twoPi * static_cast<double> (p[2]) / sampleRate;
    if (lfoPhase >= twoPi)
        lfoPhase -= twoPi;

    const float outputGain = gain (0, p[6]);
    Wet wet;
    wet.left = wetLeft * outputGain;
    wet.right = wetRight * outputGain;
    wet.mix = 0.01f * p[7];
    return wet;
}

} // namespace qorsuite
