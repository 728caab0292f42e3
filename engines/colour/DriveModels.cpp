#include "engines/colour/ColourEngine.h"
#include "engines/colour/ScaleSnap.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace colour;

void ColourEngine::runGlowHearth (const float* dry, float* wet, const float* p) noexcept
{
    const float g = dbGain (caches.driveGain, p[0]);
    const float root = caches.driveRoot.get (g, [] (float v) { return std::sqrt (v); });
    const float bias = p[1];
    const float offset = caches.biasOffset.get (bias, [] (float b) { return std::tanh (b); });
    const float tone = p[2];

    for (int c = 0; c < 2; ++c)
    {
        float d = oversampledShaper (c, dry[c], [g, bias, offset, root] (float u) noexcept { return (std::tanh (g * u + bias) - offset) / root; });
        const float body = onePoleStep (postState[c], d, fixedGain3000);
        d = d + (d - body) * tone * 0.75f;
        wet[c] = dcBlock (c, d);
    }
}

void ColourEngine::runMixerPush (const float* dry, float* wet, const float* p) noexcept
{
    const float input = dbGain (caches.inputGain, p[0]);
    const float emphasis = dbAmount (caches.bandAmount[0], p[1]);
    const float g = dbGain (caches.driveGain, p[2]);
    const float root = caches.driveRoot.get (g, [] (float v) { return std::sqrt (v); });

    for (int c = 0; c < 2; ++c)
    {
        const float k = dry[c] * input;
        const float low = onePoleStep (lowState[c], k, fixedGain1500);
        // No de-emphasis follows: the lifted top stays brighter and drives the curve harder.
        const float s = emphasis * (k - low) + k;
        const float d = oversampledShaper (c, s, [g, root] (float u) noexcept { return std::atan (g * u) / root; });
        wet[c] = dcBlock (c, d);
    }
}

void ColourEngine::runJunctionSnap (const float* dry, float* wet, const float* p) noexcept
{
    const float g = dbGain (caches.driveGain, p[0]);
    const float root = caches.driveRoot.get (g, [] (float v) { return std::sqrt (v); });
    const float symmetry = p[1];
    const float tone = cornerGain (caches.toneGain, p[2]);
    // Positive swings approach 1, negative ones approach -symmetry.
    const auto clip = [g, symmetry, root] (float u) noexcept {
        const float v = g * u;
        const float clipped = v >= 0.0f ? 1.0f - std::exp (-v) : -symmetry * (1.0f - std::exp (v / symmetry));
        return clipped / root;
    };

    for (int c = 0; c < 2; ++c)
    {
        const float d = oversampledShaper (c, dry[c], clip);
        wet[c] = dcBlock (c, onePoleStep (postState[c], d, tone));
    }
}

void ColourEngine::runBuzzLoop (const float* dry, float* wet, const float* p) noexcept
{
    const float g = dbGain (caches.driveGain, p[0]);
    const float bias = p[1];
    const float offset = caches.biasOffset.get (bias, [] (float b) { return std::tanh (3.0f * std::tanh (b)); });
    const float tone = cornerGain (caches.toneGain, p[2]);

    for (int c = 0; c < 2; ++c)
    {
        const float d = oversampledShaper (c, dry[c], [g, bias, offset] (float u) noexcept {
            return (std::tanh (3.0f * std::tanh (g * u + bias)) - offset) * 0.55f;
        });
        wet[c] = dcBlock (c, onePoleStep (postState[c], d, tone));
    }
}

void ColourEngine::runCreaseFurnace (const float* dry, float* wet, const float* p) noexcept
{
    const float fold = p[0], symmetry = p[1], offset = p[2];
    // A triangle fold: identity within -1..1, reflected beyond.
    const auto crease = [fold, symmetry, offset] (float u) noexcept {
        float c = fold * (u + offset);
        if (c < 0.0f)
            c = c * symmetry;
        return std::asin (std::sin (1.5707964f * c)) * 0.63661975f;
    };

    for (int c = 0; c < 2; ++c)
        wet[c] = dcBlock (c, oversampledShaper (c, dry[c], crease));
}

void ColourEngine::runGritMill (const float* dry, float* wet, const float* p) noexcept
{
    holdPhase += std::min (sampleRate, static_cast<double> (p[1])) / sampleRate;
    if (holdPhase >= 1.0)
    {
        // Jitter moves the next hold instant by up to 5 % of a period.
        const double n = noiseValue();
        holdPhase = static_cast<double> (static_cast<float> (n) * p[2]) * 0.05 + (holdPhase - 1.0);
        const float levels = std::ldexp (1.0f, nearestWhole (p[0]) - 1);
        for (int c = 0; c < 2; ++c)
            heldSample[c] = std::round (dry[c] * levels) / levels;
    }

    const float filter = cornerGain (caches.toneGain, p[3]);
    for (int c = 0; c < 2; ++c)
        wet[c] = onePoleStep (postState[c], heldSample[c], filter);
}

} // namespace qorsuite
