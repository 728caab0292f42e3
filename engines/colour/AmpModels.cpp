#include "engines/colour/ColourEngine.h"
#include "engines/colour/DelayLine.h"

#include <cmath>

namespace qorsuite
{

using namespace colour;

Pair ColourEngine::toneStack (Pair x, float lowCornerGain, float bass, float mid, float treble) noexcept
{
    const Pair low = onePole (lowState, x, Pair::both (lowCornerGain));
    const Pair body = onePole (bandState, x, Pair::both (fixedGain2200));
    // Three complementary bands: at 0 dB each they sum back to the input.
    return (x - body) * Pair::both (treble) + (body - low) * Pair::both (mid) + low * Pair::both (bass);
}

Pair ColourEngine::runRiffKiln (Pair dry, const float* p) noexcept
{
    CurveSettings curve;
    curve.gain = 0.4f * driveFor (p[0]);
    const float bass = dbGain (caches.bandGain[0], p[1]);
    const float mid = dbGain (caches.bandGain[1], p[2]);
    const float treble = dbGain (caches.bandGain[2], p[3]);
    const auto presence = Pair::both (cornerGain (caches.toneGain, 5000.0f * p[4] + 4500.0f));
    const Pair stacked = toneStack (dry, emphasisGain180, bass, mid, treble);
    return dcBlock (onePole (postState, shape (stacked, curves->preamp, curve), presence));
}

Pair ColourEngine::runLowAnvil (Pair dry, const float* p) noexcept
{
    const float low = dbGain (caches.bandGain[0], p[1]);
    const float mid = dbGain (caches.bandGain[1], p[2]);
    const float high = dbGain (caches.bandGain[2], p[3]);
    const Pair stacked = toneStack (dry, fixedGain120, low, mid, high);
    return dcBlock (shape (stacked, curves->scaledTanh, compensatedTanh (p[0])));
}

void ColourEngine::convolve (double& left, double& right) const noexcept
{
    // Newest sample first. The sum runs in response order in double; both
    // channels share the loop so their two addition chains overlap.
    const auto offset = static_cast<std::ptrdiff_t> (historyWrite & (maxResponseLength - 1)) + maxResponseLength;
    const float* newestLeft = convolutionHistory[0] + offset;
    const float* newestRight = convolutionHistory[1] + offset;
    const float* response = impulseResponse.data();
    const auto n = static_cast<std::ptrdiff_t> (impulseResponse.size());

    double sumLeft = 0.0, sumRight = 0.0;
    for (std::ptrdiff_t j = 0; j < n; ++j)
    {
        sumLeft += static_cast<double> (newestLeft[-j] * response[j]);
        sumRight += static_cast<double> (newestRight[-j] * response[j]);
    }
    left = sumLeft;
    right = sumRight;
}

void ColourEngine::runSpeakerDen (float* dry, float* wet, const float* p) noexcept
{
    if (roomLine[0].empty())
        return;

    const auto slot = static_cast<size_t> (historyWrite & (maxResponseLength - 1));
    for (int c = 0; c < 2; ++c)
        convolutionHistory[c][slot] = convolutionHistory[c][slot + maxResponseLength] = dry[c];

    double cabinet[2];
    convolve (cabinet[0], cabinet[1]);

    const float lowCut = cornerGain (caches.toneGain, p[0]);
    const float highCut = cornerGain (caches.secondToneGain, p[1]);
    const float room = p[2];
    const double earlyTap[2] { roomTapLeft, roomTapRight };

    for (int c = 0; c < 2; ++c)
    {
        const auto conv = static_cast<float> (cabinet[c]);
        const float rumble = onePoleStep (lowState[c], conv, lowCut);
        const float band = onePoleStep (postState[c], conv - rumble, highCut);

        auto& line = roomLine[c];
        line[roomWrite] = band;
        // Different first reflections per side widen the image.
        const float early = readDelayed (line, roomWrite, earlyTap[c]);
        const float late = readDelayed (line, roomWrite, roomTapLate);
        wet[c] = (0.4f * early + 0.2f * late) * room + band;
    }

    historyWrite = (historyWrite + 1) & (maxResponseLength - 1);
    roomWrite = (roomWrite + 1) % roomLine[0].size();
}

} // namespace qorsuite
