#include "engines/colour/ColourEngine.h"
#include "engines/colour/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace colour;

namespace
{
// Wow (0.8 Hz) and flutter (7.3 Hz) run on the engine clock, so both channels
// and both tape products see the same transport speed.
struct Transport
{
    float wow, flutter;
};

Transport transportAt (double clock) noexcept
{
    const double phase = twoPi * clock;
    return { std::sin (static_cast<float> (0.8 * phase)), std::sin (static_cast<float> (7.3 * phase)) };
}
} // namespace

float ColourEngine::tapeTransport (int channel, float& dry, float depth, float wow, float flutter) noexcept
{
    auto& line = tapeLine[channel];
    line[tapeWrite] = dry;
    // The dry path reads the same line at the base delay so the mix stays aligned.
    dry = readDelayed (line, tapeWrite, static_cast<double> (latency));
    const float delay = tapeMillisecond * depth * (0.15f * flutter + wow) + static_cast<float> (latency);
    return readDelayed (line, tapeWrite, static_cast<double> (delay));
}

Pair ColourEngine::playTape (Pair& dry, float depth) noexcept
{
    const auto size = tapeLine[0].size();
    const bool silent = isZeroFrame (dry.left(), dry.right());
    float played[2] { 0.0f, 0.0f };
    // Lines of +0 read +0 wherever the transport stands, and writing +0 changes nothing.
    if (! silent || tapeLinesQuiet < size)
    {
        const auto transport = transportAt (clock);
        float d[2] { dry.left(), dry.right() };
        played[0] = tapeTransport (0, d[0], depth, transport.wow, transport.flutter);
        played[1] = tapeTransport (1, d[1], depth, transport.wow, transport.flutter);
        dry = Pair::of (d[0], d[1]);
    }
    tapeLinesQuiet = silent ? std::min (tapeLinesQuiet + 1, size) : 0;
    tapeWrite = tapeWrite + 1 == size ? 0 : tapeWrite + 1;
    return Pair::of (played[0], played[1]);
}

Pair ColourEngine::runOxideStack (Pair& dry, const float* p) noexcept
{
    if (tapeLine[0].empty())
        return dry; // not prepared yet: pass the input through

    CurveSettings curve;
    curve.gain = driveFor (p[0]);
    curve.divisor = rootOf (curve.gain);
    curve.bias = 0.2f * p[2];
    // Subtracting the curve's value at zero keeps the biased curve through the origin.
    curve.offset = caches.biasOffset.get (curve.bias, [this] (float b) { return curveTanh (b); });
    const auto trim = Pair::both (dbAmount (caches.bandAmount[0], p[4]));
    const auto tapeCorner = Pair::both (cornerGain (caches.toneGain, 250.0f * p[1] + 7000.0f));

    const Pair shaped = shape (playTape (dry, p[3]), curves->biasedTanh, curve);
    const Pair band = onePole (postState, shaped, tapeCorner);
    return dcBlock (trim * (shaped - band) + band);
}

auto ColourEngine::finalSpoolParts (const float* p) noexcept
{
    CurveSettings curve;
    curve.gain = driveFor (p[0]);
    curve.second = p[3]; // softness
    curve.divisor = p[3] * rootOf (curve.gain);
    const auto bump = Pair::both (dbAmount (caches.bandAmount[0], p[1]));
    const auto air = Pair::both (dbAmount (caches.bandAmount[1], p[2]));
    return shaperParts ([] (Pair dry) noexcept { return dry; }, curves->scaledTanh, curve, [this, bump, air] (Pair d) noexcept {
        const Pair head = onePole (lowState, d, Pair::both (fixedGain90));
        const Pair body = onePole (postState, d, Pair::both (fixedGain6500));
        return dcBlock (d + (d - body) * air + bump * head);
    });
}

QOR_SHAPER_ENTRY_POINTS (FinalSpool, finalSpoolParts)

Pair ColourEngine::runPocketHiss (Pair& dry, const float* p) noexcept
{
    if (tapeLine[0].empty())
        return dry;

    const float age = p[1];
    const float depth = (0.3f + age) * p[3];
    CurveSettings curve;
    curve.gain = driveFor (p[0]);
    curve.second = 1.0f + age; // a worn tape saturates sooner
    curve.divisor = rootOf (curve.gain);
    // An older tape loses top end: the bandwidth shrinks by up to 40 %.
    const auto bandwidth = Pair::both (cornerGain (caches.toneGain, (1.0f - 0.4f * age) * p[4]));
    const float hiss = p[2];

    const Pair band = onePole (postState, shape (playTape (dry, depth), curves->scaledTanh, curve), bandwidth);
    // Drawn per channel, left first, so the channels hiss independently.
    const auto left = static_cast<float> (noiseValue());
    const auto right = static_cast<float> (noiseValue());
    return dcBlock (Pair::of (left, right) * Pair::both (hiss) * Pair::both (0.003f) + band);
}

} // namespace qorsuite
