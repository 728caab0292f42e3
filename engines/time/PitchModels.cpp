// Pitch and frequency: two opposed micro-pitch voices, and single-sideband
// frequency shifting with ring modulation.
#include "engines/time/TimeFrame.h"

#include "engines/time/TimeMath.h"

#include <cmath>

namespace qorsuite
{

using namespace space;

// 47: each voice reads its own input through two taps half a grain window
// apart that drift at the detune's rate and cross-fade by a raised cosine.
inline void TimeEngine::runDoubler (float* in, float* wet, const float* p) noexcept
{
    const float detune = p[0], spread = p[2], balance = p[4];
    if (stale (grainKey, p[3], p[1]))
    {
        grainWindow = millisecondsToSamples (p[3]);
        grainBase = millisecondsToSamples (p[1]);
    }
    if (stale (detuneKey, detune, p[3]))
        for (int v = 0; v < 2; ++v)
        {
            const double cents = v == 0 ? -detune : detune;
            voiceStep[v] = (1.0 - std::pow (2.0, cents / 1200.0)) / grainWindow;
        }

    for (int v = 0; v < 2; ++v)
    {
        const double phase = pitchPhase[v] = advancePhase (pitchPhase[v], voiceStep[v]);
        const auto fade = static_cast<float> (0.5 - 0.5 * cosineOfCycles (phase));
        const float a = pitchLines.read (v, phase * grainWindow + grainBase);
        const float c = pitchLines.read (v, wrapPhase (phase + 0.5) * grainWindow + grainBase);
        pitchLines.store (v, in[v]);
        wet[v] = c * (1.0f - fade) + a * fade;
    }
    pitchLines.advance();

    widen (wet[0], wet[1], spread);
    if (balance > 0.0f)
        wet[0] *= 1.0f - balance;
    else if (balance < 0.0f)
        wet[1] *= 1.0f + balance;
}

// 48: the input and its Hilbert transform (both 64 samples late) multiply a
// quadrature oscillator; their difference is the upper sideband alone, the
// in-phase product alone both sidebands.
inline void TimeEngine::runSideband (float* dry, float* wet, const float* p) noexcept
{
    const float ring = p[2];
    if (stale (shiftRateKey, p[0], p[1], p[3]))
    {
        const double shift = static_cast<double> (p[0]) + p[1];
        oscillatorStep[0] = shift / sampleRate;
        oscillatorStep[1] = (shift + p[3]) / sampleRate;
    }
    if (stale (outputKey, p[4]))
        outputGain = static_cast<float> (std::pow (10.0, 0.05 * p[4]));

    const int i = hilbertIndex;
    for (int c = 0; c < 2; ++c)
    {
        float* history = hilbertHistory[c];
        history[i] = dry[c];
        history[i + hilbertLength] = dry[c];

        // The odd taps against the inputs 1, 3, ..., 127 samples back, in
        // four interleaved partial sums.
        const float* back = history + i + hilbertLength - 1;
        float partial[4] {};
        for (int m = 0; m < 64; m += 4)
            for (int l = 0; l < 4; ++l)
                partial[l] += oddHilbertTaps[m + l] * back[-2 * (m + l)];
        const float transformed = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        const float centred = history[i + hilbertLength - 64];

        const double phase = pitchPhase[c] = advancePhase (pitchPhase[c], oscillatorStep[c]);
        const auto s = static_cast<float> (sineOfCycles (phase));
        const auto co = static_cast<float> (cosineOfCycles (phase));
        const float re = co * centred, im = s * transformed;
        wet[c] = ((re - im) * (1.0f - ring) + re * ring) * outputGain;
        dry[c] = centred;
    }
    hilbertIndex = i + 1 == hilbertLength ? 0 : i + 1;
}

TimeEngine::FramesStep TimeEngine::pitchFramesFor (int32_t id) noexcept
{
    switch (id)
    {
        case 47: return &TimeEngine::frames<&TimeEngine::runDoubler>;
        case 48: return &TimeEngine::frames<&TimeEngine::runSideband>;
        default: return nullptr;
    }
}

} // namespace qorsuite
