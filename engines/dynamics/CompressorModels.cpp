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
void DynamicsEngine::runFalconGrip (const float* p, float* left, float* right, int count) noexcept
{
    const float inputGain = gain (0, p[0]);
    const auto detector = follower (0, controlTime (p[1]), controlTime (p[2]), count);
    const float quiet = belowLimit (0, feedbackThresholdDb, count);
    const float slope = p[3] - 1.0f;
    // The iron: a blend towards tanh (1.8 y) / 1.8, whose small-signal gain is 1.
    const float iron = p[5];
    const float outputGain = gain (1, p[4]);
    const float mix = 0.01f * p[6];

    float level = envelope[0], feedback = feedbackLevel, reductionDb = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        detector.step (level, feedback);
        reductionDb = 0.0f;
        if (! (level <= quiet))
        {
            const float over = levelDb (level) - feedbackThresholdDb;
            reductionDb = std::min (std::max (over * slope, 0.0f), feedbackMaximumReductionDb);
        }
        const float g = dbToGain (-reductionDb);
        const float yL = L * inputGain * g;
        const float yR = R * inputGain * g;
        feedback = std::max (std::fabs (yL), std::fabs (yR));

        float wL = yL * outputGain, wR = yR * outputGain;
        if (iron != 0.0f)
        {
            wL = (yL + iron * (std::tanh (1.8f * yL) / 1.8f - yL)) * outputGain;
            wR = (yR + iron * (std::tanh (1.8f * yR) / 1.8f - yR)) * outputGain;
        }
        left[i] = mixed (L, wL, mix);
        right[i] = mixed (R, wR, mix);
    }
    envelope[0] = level;
    feedbackLevel = feedback;
    reduction = positive (reductionDb);
}

// Bus compressor whose detector hears a high-passed copy, so bass does not pump the mix.
void DynamicsEngine::runHarborBus (const float* p, float* left, float* right, int count) noexcept
{
    designPair (24, SectionType::HighPass, p[4], 0.707, 0.0);
    SectionPairRun sideChain (sections[24], sections[25]);
    const auto detector = follower (0, controlTime (p[2]), controlTime (p[3]), count);
    // Below the knee there is nothing to compute.
    const float quiet = belowLimit (0, p[0] - 0.5f * p[5], count);
    const float slope = 1.0f - 1.0f / p[1];
    const float makeup = gain (0, p[6]);
    const float mix = 0.01f * p[7];

    float level = envelope[0], reductionDb = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        float hL = L, hR = R;
        sideChain.process (hL, hR);
        detector.step (level, std::max (std::fabs (hL), std::fabs (hR)));
        reductionDb = level <= quiet ? 0.0f : kneeReduction (levelDb (level) - p[0], p[5], slope);
        const float g = dbToGain (-reductionDb);
        left[i] = mixed (L, g * L * makeup, mix);
        right[i] = mixed (R, g * R * makeup, mix);
    }
    envelope[0] = level;
    reduction = positive (reductionDb);
}

// Variable-mu compressor: the ratio grows with the level over the threshold,
// louder programme recovers more slowly, and a 2x tanh stage adds warmth.
void DynamicsEngine::runIvoryArc (const float* p, float* left, float* right, int count) noexcept
{
    const float drive = gain (0, p[0]);
    const float balance = gain (1, 0.5f * p[3]);
    const auto power = follower (0, controlTime (p[4]), controlTime (p[2]), count);
    const auto slow = follower (1, 100.0, controlTime (3.0f * p[2]), count);
    const float quiet = belowLimit (0, p[1] - 6.0f, count);
    const double h = 1.0 + 3.0 * static_cast<double> (p[5]);
    const float outputGain = gain (2, p[6]);
    const float mix = 0.01f * p[7];

    float meanSquare = envelope[0], slowLevel = envelope[1], smoothedReduction = envelope[2];
    float previousL = previousInput[0], previousR = previousInput[1];
    double sL = smoothedOutput[0], sR = smoothedOutput[1];
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        const float aL = L * drive * balance;
        const float aR = R * drive / balance;

        power.step (meanSquare, (aL * aL + aR * aR) * 0.5f);
        const float rms = std::sqrt (meanSquare);
        slow.step (slowLevel, rms);

        float reductionDb = 0.0f;
        if (! (rms <= quiet))
        {
            const float over = levelDb (rms) - p[1];
            // exp (-0) is exactly 1: at or below the threshold there is nothing to compute.
            const float mu = over > 0.0f ? std::exp (-over / 18.0f) : 1.0f;
            const float ratio = 1.25f + 3.75f * (1.0f - mu);
            reductionDb = kneeReduction (over, 12.0f, 1.0f - 1.0f / ratio);
        }
        // The reduction follower's release follows the slow level.
        const float k = reductionDb > smoothedReduction
                          ? followerTimes[2].attack.get (controlTime (p[4]), sampleRate, cachesEnabled)
                          : followerTimes[2].release.get (controlTime ((slowLevel + 1.0f) * p[2]), sampleRate, cachesEnabled);
        glide (smoothedReduction, reductionDb, k);
        if (std::fabs (smoothedReduction) < memoryFloor)
            smoothedReduction = 0.0f;

        // The 2x stage: the hyperbolic tangents do not depend on the smoother, so
        // they are all asked for before it runs.
        const float g = dbToGain (-smoothedReduction);
        const float bL = aL * g, bR = aR * g;
        const double midL = std::tanh (h * (static_cast<double> (previousL) + static_cast<double> (bL)) / 2.0) / h;
        const double midR = std::tanh (h * (static_cast<double> (previousR) + static_cast<double> (bR)) / 2.0) / h;
        const double endL = std::tanh (h * bL) / h;
        const double endR = std::tanh (h * bR) / h;
        sL = sL + 0.65 * (midL - sL);
        sL = sL + 0.65 * (endL - sL);
        sR = sR + 0.65 * (midR - sR);
        sR = sR + 0.65 * (endR - sR);
        if (std::fabs (sL) < memoryFloorDouble)
            sL = 0.0;
        if (std::fabs (sR) < memoryFloorDouble)
            sR = 0.0;
        previousL = bL;
        previousR = bR;

        left[i] = mixed (L, static_cast<float> (sL) * outputGain, mix);
        right[i] = mixed (R, static_cast<float> (sR) * outputGain, mix);
    }
    envelope[0] = meanSquare;
    envelope[1] = slowLevel;
    envelope[2] = smoothedReduction;
    previousInput[0] = previousL;
    previousInput[1] = previousR;
    smoothedOutput[0] = sL;
    smoothedOutput[1] = sR;
    reduction = positive (smoothedReduction);
}

// Parallel compression: a crushed, saturated and darkened copy blended with the dry signal.
void DynamicsEngine::runTwinHammer (const float* p, float* left, float* right, int count) noexcept
{
    const auto detector = follower (0, controlTime (p[1]), controlTime (p[2]), count);
    // One control sets threshold, ratio and makeup together.
    const float crush = p[0];
    const float threshold = -12.0f - 0.36f * crush;
    const float ratio = 4.0f + 0.36f * crush;
    const float slope = 1.0f - 1.0f / ratio;
    const float makeupDb = 0.24f * crush;
    const float quiet = belowLimit (0, threshold - 1.5f, count);
    designPair (0, SectionType::LowPass, p[4], 0.707, 0.0);
    SectionPairRun tone (sections[0], sections[1]);
    const float outputGain = gain (0, p[5]);
    const float mix = 0.01f * p[3];

    float level = envelope[0], reductionDb = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float L = left[i], R = right[i];
        detector.step (level, std::max (std::fabs (L), std::fabs (R)));
        reductionDb = 0.0f;
        float g;
        if (level <= quiet)
            g = gain (1, makeupDb); // x - 0 is x: while nothing is reduced the gain is the makeup alone
        else
        {
            reductionDb = kneeReduction (levelDb (level) - threshold, 3.0f, slope);
            g = dbToGain (makeupDb - reductionDb);
        }
        float cL = std::tanh (1.5f * g * L) / 1.5f;
        float cR = std::tanh (1.5f * g * R) / 1.5f;
        tone.process (cL, cR);
        left[i] = mixed (L, cL * outputGain, mix);
        right[i] = mixed (R, cR * outputGain, mix);
    }
    envelope[0] = level;
    reduction = positive (reductionDb);
}

} // namespace qorsuite
