#include "engines/colour/ColourEngine.h"
#include "engines/colour/DelayLine.h"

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

void ColourEngine::runOxideStack (float* dry, float* wet, const float* p) noexcept
{
    if (tapeLine[0].empty())
        return; // not prepared yet: pass the input through

    const auto transport = transportAt (clock);
    const float g = dbGain (caches.driveGain, p[0]);
    const float root = caches.driveRoot.get (g, [] (float v) { return std::sqrt (v); });
    const float bias = 0.2f * p[2];
    // Subtracting the curve's value at zero keeps the biased curve through the origin.
    const float offset = caches.biasOffset.get (bias, [] (float b) { return std::tanh (b); });
    const float trim = dbAmount (caches.bandAmount[0], p[4]);
    const float tapeCorner = cornerGain (caches.toneGain, 250.0f * p[1] + 7000.0f);

    for (int c = 0; c < 2; ++c)
    {
        const float x = tapeTransport (c, dry[c], p[3], transport.wow, transport.flutter);
        float d = oversampledShaper (c, x, [g, bias, offset, root] (float u) noexcept { return (std::tanh (g * u + bias) - offset) / root; });
        const float band = onePoleStep (postState[c], d, tapeCorner);
        d = trim * (d - band) + band;
        wet[c] = dcBlock (c, d);
    }
    tapeWrite = (tapeWrite + 1) % tapeLine[0].size();
}

void ColourEngine::runFinalSpool (const float* dry, float* wet, const float* p) noexcept
{
    const float g = dbGain (caches.driveGain, p[0]);
    const float root = caches.driveRoot.get (g, [] (float v) { return std::sqrt (v); });
    const float softness = p[3];
    const float ceiling = softness * root;
    const float bump = dbAmount (caches.bandAmount[0], p[1]);
    const float air = dbAmount (caches.bandAmount[1], p[2]);

    for (int c = 0; c < 2; ++c)
    {
        float d = oversampledShaper (c, dry[c], [g, softness, ceiling] (float u) noexcept { return std::tanh (g * u * softness) / ceiling; });
        const float head = onePoleStep (lowState[c], d, fixedGain90);
        const float body = onePoleStep (postState[c], d, fixedGain6500);
        d = d + (d - body) * air + bump * head;
        wet[c] = dcBlock (c, d);
    }
}

void ColourEngine::runPocketHiss (float* dry, float* wet, const float* p) noexcept
{
    if (tapeLine[0].empty())
        return;

    const auto transport = transportAt (clock);
    const float age = p[1];
    const float depth = (0.3f + age) * p[3];
    const float g = dbGain (caches.driveGain, p[0]);
    const float root = caches.driveRoot.get (g, [] (float v) { return std::sqrt (v); });
    const float worn = 1.0f + age;
    // An older tape loses top end: the bandwidth shrinks by up to 40 %.
    const float bandwidth = cornerGain (caches.toneGain, (1.0f - 0.4f * age) * p[4]);
    const float hiss = p[2];

    for (int c = 0; c < 2; ++c)
    {
        const float x = tapeTransport (c, dry[c], depth, transport.wow, transport.flutter);
        float d = oversampledShaper (c, x, [g, worn, root] (float u) noexcept { return std::tanh (g * u * worn) / root; });
        d = onePoleStep (postState[c], d, bandwidth);
        // Drawn per channel, left first, so the channels hiss independently.
        const double n = noiseValue();
        d = static_cast<float> (n) * hiss * 0.003f + d;
        wet[c] = dcBlock (c, d);
    }
    tapeWrite = (tapeWrite + 1) % tapeLine[0].size();
}

} // namespace qorsuite
