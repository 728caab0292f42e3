/*
 * Builds several ColourEngine drive models. Each *Parts method turns its parameter array p into
 * CurveSettings, a pre-stage lambda and a post-stage lambda, and hands them with one curve kernel
 * to shaperParts. The lambdas capture this and update the engine's filter memories (postState,
 * lowState), so calls must run frame by frame in order. runGritMill instead holds a quantised
 * sample and low-passes it, one stereo frame per call.
 */
#include "engines/colour/ColourEngine.h"
#include "engines/colour/ScaleSnap.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace colour;

auto ColourEngine::glowHearthParts (const float* p) noexcept
{
    CurveSettings curve;
    curve.gain = driveFor (p[0]);
    curve.divisor = rootOf (curve.gain);
    curve.bias = p[1];
    // The cache runs curveTanh again only when the bias bits change, so a steady bias costs
    // nothing per frame.
    curve.offset = caches.biasOffset.get (curve.bias, [this] (float b) { return curveTanh (b); });
    const auto tone = Pair::both (p[2]);
    return shaperParts ([] (Pair dry) noexcept { return dry; }, curves->biasedTanh, curve, [this, tone] (Pair d) noexcept {
        const Pair body = onePole (postState, d, Pair::both (fixedGain3000));
        // d - body is the part above the 3000 corner: tone 1 lifts it to 1.75 times, and tone 0
        // returns d unchanged.
        return dcBlock (d + (d - body) * tone * Pair::both (0.75f));
    });
}

QOR_SHAPER_ENTRY_POINTS (GlowHearth, glowHearthParts)

auto ColourEngine::mixerPushParts (const float* p) noexcept
{
    const auto input = Pair::both (dbGain (caches.inputGain, p[0]));
    const auto emphasis = Pair::both (dbAmount (caches.bandAmount[0], p[1]));
    CurveSettings curve;
    curve.gain = driveFor (p[2]);
    curve.divisor = rootOf (curve.gain);
    // No de-emphasis follows: the lifted top stays brighter and drives the curve harder.
    const auto pre = [this, input, emphasis] (Pair dry) noexcept {
        const Pair k = dry * input;
        const Pair low = onePole (lowState, k, Pair::both (fixedGain1500));
        // A high shelf: emphasis 0 returns k itself, and emphasis 1 doubles the part above the
        // 1500 corner.
        return emphasis * (k - low) + k;
    };
    return shaperParts (pre, curves->arctangent, curve, [this] (Pair d) noexcept { return dcBlock (d); });
}

QOR_SHAPER_ENTRY_POINTS (MixerPush, mixerPushParts)

auto ColourEngine::junctionSnapParts (const float* p) noexcept
{
    CurveSettings curve;
    curve.gain = driveFor (p[0]);
    curve.divisor = rootOf (curve.gain);
    curve.second = p[1]; // symmetry: the negative ceiling
    const auto tone = Pair::both (cornerGain (caches.toneGain, p[2]));
    return shaperParts ([] (Pair dry) noexcept { return dry; }, curves->exponentialClip, curve,
                        [this, tone] (Pair d) noexcept { return dcBlock (onePole (postState, d, tone)); });
}

QOR_SHAPER_ENTRY_POINTS (JunctionSnap, junctionSnapParts)

auto ColourEngine::buzzLoopParts (const float* p) noexcept
{
    CurveSettings curve;
    curve.gain = driveFor (p[0]);
    curve.bias = p[1];
    curve.offset = caches.biasOffset.get (curve.bias, [this] (float b) { return curveTanh (3.0f * curveTanh (b)); });
    const auto tone = Pair::both (cornerGain (caches.toneGain, p[2]));
    return shaperParts ([] (Pair dry) noexcept { return dry; }, curves->fuzz, curve,
                        [this, tone] (Pair d) noexcept { return dcBlock (onePole (postState, d, tone)); });
}

QOR_SHAPER_ENTRY_POINTS (BuzzLoop, buzzLoopParts)

auto ColourEngine::creaseFurnaceParts (const float* p) noexcept
{
    CurveSettings curve;
    // The fold amount is used as given, not through driveFor, and the divisor is left at its
    // CurveSettings default.
    curve.gain = p[0]; // fold
    curve.second = p[1]; // symmetry
    curve.offset = p[2];
    return shaperParts ([] (Pair dry) noexcept { return dry; }, curves->fold, curve, [this] (Pair d) noexcept { return dcBlock (d); });
}

QOR_SHAPER_ENTRY_POINTS (CreaseFurnace, creaseFurnaceParts)

void ColourEngine::runGritMill (float* dry, float* wet, const float* p) noexcept
{
    // The rate is clamped to the sample rate, so the phase rises by at most 1 per frame. For
    // example, 12 kHz at 48 kHz adds 0.25, so a hold comes every fourth frame.
    holdPhase += std::min (sampleRate, static_cast<double> (p[1])) / sampleRate;
    if (holdPhase >= 1.0)
    {
        // Jitter moves the next hold instant by up to 5 % of a period.
        const double n = noiseValue();
        // The overshoot past 1 is kept, so hold instants do not drift by it. Jitter adds n times
        // p[2] times 0.05 of a period.
        holdPhase = static_cast<double> (static_cast<float> (n) * p[2]) * 0.05 + (holdPhase - 1.0);
        // There are 2^(bits-1) steps per unit: p[0] = 8 gives 128, a step of 1/128.
        const float levels = std::ldexp (1.0f, nearestWhole (p[0]) - 1);
        for (int c = 0; c < 2; ++c)
            heldSample[c] = std::round (dry[c] * levels) / levels;
    }

    // This runs every frame, so between hold instants the filter keeps gliding towards the held
    // value.
    const float filter = cornerGain (caches.toneGain, p[3]);
    for (int c = 0; c < 2; ++c)
        wet[c] = onePoleStep (postState[c], heldSample[c], filter);
}

} // namespace qorsuite
