// Falcon Grip, Harbor Bus, Ivory Arc and Twin Hammer: stereo-linked
// compressors, one detector driving one gain for both channels.
#include "engines/dynamics/DynamicsEngine.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

namespace
{
// The threshold Falcon Grip's input control drives into.
constexpr float feedbackThresholdDb = -18.0f;
constexpr float feedbackMaximumReductionDb = 72.0f;
} // namespace

// Feedback compressor: the detector hears the previous compressed sample.
DynamicsEngine::Wet DynamicsEngine::runFalconGrip (const float* p, float L, float R) noexcept
{
    const float inputGain = gain (0, p[0]);
    envelopeStep (0, feedbackLevel, controlTime (p[1]), controlTime (p[2]));

    float reductionDb = 0.0f;
    if (! certainlyBelow (0, envelope[0], feedbackThresholdDb))
    {
        const float over = levelDb (envelope[0]) - feedbackThresholdDb;
        reductionDb = std::min (std::max (over * (p[3] - 1.0f), 0.0f), feedbackMaximumReductionDb);
    }
    const float g = dbToGain (-reductionDb);
    const float yL = L * inputGain * g;
    const float yR = R * inputGain * g;
    feedbackLevel = std::max (std::fabs (yL), std::fabs (yR));

    // The iron: a blend towards tanh (1.8 y) / 1.8, whose small-signal gain is 1.
    const float iron = p[5];
    const float outputGain = gain (1, p[4]);
    Wet wet;
    if (iron == 0.0f)
    {
        wet.left = yL * outputGain;
        wet.right = yR * outputGain;
    }
    else
    {
        wet.left = (yL + iron * (std::tanh (1.8f * yL) / 1.8f - yL)) * outputGain;
        wet.right = (yR + iron * (std::tanh (1.8f * yR) / 1.8f - yR)) * outputGain;
    }
    wet.mix = 0.01f * p[6];
    wet.reduction = reductionDb;
    return wet;
}

// Bus compressor whose detector hears a high-passed copy, so bass does not pump the mix.
DynamicsEngine::Wet DynamicsEngine::runHarborBus (const float* p, float L, float R) noexcept
{
    designPair (24, SectionType::HighPass, p[4], 0.707, 0.0);
    const auto hL = static_cast<float> (sections[24].process (L));
    const auto hR = static_cast<float> (sections[25].process (R));
    envelopeStep (0, std::max (std::fabs (hL), std::fabs (hR)), controlTime (p[2]), controlTime (p[3]));

    // Below the knee there is nothing to compute.
    const float reductionDb = certainlyBelow (0, envelope[0], p[0] - 0.5f * p[5])
                                ? 0.0f
                                : kneeReduction (levelDb (envelope[0]) - p[0], p[5], 1.0f - 1.0f / p[1]);
    const float g = dbToGain (-reductionDb);
    const float makeup = gain (0, p[6]);

    Wet wet;
    wet.left = g * L * makeup;
    wet.right = g * R * makeup;
    wet.mix = 0.01f * p[7];
    wet.reduction = reductionDb;
    return wet;
}

// Variable-mu compressor: the ratio grows with the level over the threshold,
// louder programme recovers more slowly, and a 2x tanh stage adds warmth.
DynamicsEngine::Wet DynamicsEngine::runIvoryArc (const float* p, float L, float R) noexcept
{
    const float drive = gain (0, p[0]);
    const float balance = gain (1, 0.5f * p[3]);
    const float aL = L * drive * balance;
    const float aR = R * drive / balance;

    const float power = (aL * aL + aR * aR) * 0.5f;
    envelopeStep (0, power, controlTime (p[4]), controlTime (p[2]));
    const float rms = std::sqrt (envelope[0]);
    envelopeStep (1, rms, 100.0, controlTime (3.0f * p[2]));

    float reductionDb = 0.0f;
    if (! certainlyBelow (0, rms, p[1] - 6.0f))
    {
        const float over = levelDb (rms) - p[1];
        // exp (-0) is exactly 1: at or below the threshold there is nothing to compute.
        const float mu = over > 0.0f ? std::exp (-over / 18.0f) : 1.0f;
        const float ratio = 1.25f + 3.75f * (1.0f - mu);
        reductionDb = kneeReduction (over, 12.0f, 1.0f - 1.0f / ratio);
    }
    envelopeStep (2, reductionDb, controlTime (p[4]), controlTime ((envelope[1] + 1.0f) * p[2]));

    const float g = dbToGain (-envelope[2]);
    const float b[2] { aL * g, aR * g };
    const double h = 1.0 + 3.0 * static_cast<double> (p[5]);
    for (int c = 0; c < 2; ++c)
    {
        double s = smoothedOutput[c];
        const double midpoint = static_cast<double> (previousInput[c]) + static_cast<double> (b[c]);
        s = s + 0.65 * (std::tanh (h * midpoint / 2.0) / h - s);
        s = s + 0.65 * (std::tanh (h * b[c]) / h - s);
        if (std::fabs (s) < memoryFloorDouble)
            s = 0.0;
        previousInput[c] = b[c];
        smoothedOutput[c] = s;
    }

    const float outputGain = gain (2, p[6]);
    Wet wet;
    wet.left = static_cast<float> (smoothedOutput[0]) * outputGain;
    wet.right = static_cast<float> (smoothedOutput[1]) * outputGain;
    wet.mix = 0.01f * p[7];
    wet.reduction = envelope[2];
    return wet;
}

// Parallel compression: a crushed, saturated and darkened copy blended with the dry signal.
DynamicsEngine::Wet DynamicsEngine::runTwinHammer (const float* p, float L, float R, float x) noexcept
{
    envelopeStep (0, x, controlTime (p[1]), controlTime (p[2]));

    // One control sets threshold, ratio and makeup together.
    const float crush = p[0];
    const float threshold = -12.0f - 0.36f * crush;
    const float ratio = 4.0f + 0.36f * crush;
    const float reductionDb = certainlyBelow (0, envelope[0], threshold - 1.5f)
                                ? 0.0f
                                : kneeReduction (levelDb (envelope[0]) - threshold, 3.0f, 1.0f - 1.0f / ratio);
    const float g = dbToGain (0.24f * crush - reductionDb);

    designPair (0, SectionType::LowPass, p[4], 0.707, 0.0);
    const auto cL = static_cast<float> (sections[0].process (std::tanh (1.5f * g * L) / 1.5f));
    const auto cR = static_cast<float> (sections[1].process (std::tanh (1.5f * g * R) / 1.5f));

    const float outputGain = gain (0, p[5]);
    Wet wet;
    wet.left = cL * outputGain;
    wet.right = cR * outputGain;
    wet.mix = 0.01f * p[3];
    wet.reduction = reductionDb;
    return wet;
}

} // namespace qorsuite
