// The keyboards: Satin Keys (59), struck tines with velocity FM, and Gearwork
// Manor (60), shared tonewheels under nine drawbars.
#include "engines/instrument/EngineFrame.h"

#include <cmath>

namespace qorsuite
{

using namespace instrument;

namespace
{
constexpr double tineRatios[4] = { 1.0, 2.0, 3.98, 7.03 };

// Drawbars 16' to 1': the wheel each reads above the key's 16' wheel.
constexpr int drawbarOffsets[9] = { 0, 19, 12, 24, 31, 36, 40, 43, 48 };
constexpr int leakageOffset = 13; // a semitone above the key's 8' wheel

// 3 dB a step, unity at 8; below 1 it fades linearly to nothing.
float drawbarGain (float setting) noexcept
{
    if (setting <= 0.0f)
        return 0.0f;
    const auto gain = static_cast<float> (std::pow (10.0, 0.15 * (static_cast<double> (setting) - 8.0)));
    return setting < 1.0f ? gain * setting : gain;
}

// tanh for four lanes: (1 - e^-2|x|) / (1 + e^-2|x|) with the sign put back.
Floats tanhLanes (Floats x) noexcept
{
    const Ints sign = (Ints) x & static_cast<int32_t> (0x80000000u);
    const Floats magnitude = (Floats) ((Ints) x & 0x7FFFFFFF);
    const Floats t = expLanes (-2.0f * magnitude);
    const Floats y = (1.0f - t) / (1.0f + t);
    return (Floats) ((Ints) y | sign);
}
} // namespace

void Tonewheels::computeSines (const uint64_t (&needed)[3]) noexcept
{
    int wheel[laneCount] {};
    alignas (16) float angle[laneCount] {};
    int pending = 0;
    const auto flush = [&] {
        const Floats s = sinLanes (loadFloats (angle));
        for (int i = 0; i < pending; ++i)
            sines[wheel[i]] = sounds[wheel[i]] ? s[i] : 0.0f;
        pending = 0;
    };
    for (int word = 0; word < 3; ++word)
        for (uint64_t bits = needed[word]; bits != 0; bits &= bits - 1)
        {
            const int k = word * 64 + __builtin_ctzll (bits);
            wheel[pending] = k;
            angle[pending] = static_cast<float> (twoPi * phase (k));
            if (++pending == laneCount)
                flush();
        }
    if (pending > 0)
        flush();
}

void InstrumentEngine::deriveKeysFrame (Frame& frame) noexcept
{
    const float* p = frame.p;
    if (productId == 59)
    {
        frame.tremolo = 1.0f - (0.5f * frame.modulationSine + 0.5f) * p[9];
    }
    else if (productId == 60)
    {
        frame.wheelPattern = 0;
        for (int j = 0; j < 9; ++j)
        {
            frame.drawbarGain[j] = drawbarGains[j].get (p[5 + j], cachesEnabled, [] (float d) { return drawbarGain (d); });
            if (frame.drawbarGain[j] != 0.0f)
                frame.wheelPattern |= uint64_t { 1 } << drawbarOffsets[j];
        }
        if (p[14] != 0.0f)
            frame.wheelPattern |= uint64_t { 1 } << (p[15] >= 2.5f ? 31 : 24);
        if (p[17] != 0.0f)
            frame.wheelPattern |= uint64_t { 1 } << leakageOffset;
        // Every voice moves left and right together with the rotor.
        const float q = p[19] * 0.7f * frame.modulationSine;
        frame.organLeft = std::sqrt ((1.0f - q) * 0.5f);
        frame.organRight = std::sqrt ((1.0f + q) * 0.5f);
    }
}

void InstrumentEngine::satinKeys (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const float* p = frame.p;
    const double ceiling = 0.45 * sampleRate;
    const float drive = p[10];
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Doubles f = groupFrequencies (first);
        const Doubles time = loadDoubles (&voices.time[first]);
        const Floats velocity = loadFloats (&voices.velocity[first]);

        Doubles phase[4];
        Floats sum {};
        for (int mode = 0; mode < 4; ++mode)
        {
            phase[mode] = loadDoubles (&voices.phases[mode][first]);
            const float stretch = 1.0f + p[7] * static_cast<float> (mode * mode);
            const Doubles frequency = static_cast<double> (stretch) * tineRatios[mode] * f;
            const DoubleMask audible = frequency < ceiling;
            const Floats decay = expLanes (toFloats (-(1.0 + 1.8 * mode) * time / static_cast<double> (p[2])));

            Floats tone;
            if (mode == 0)
            {
                // Velocity phase modulation from mode 1, fading over about a sixth of a second.
                const Floats bell = toFloats (sinTurns (loadDoubles (&voices.phases[1][first])));
                const Floats m = 2.0f * p[6] * velocity * expLanes (toFloats (-6.0 * time)) * bell;
                tone = sinLanes (toFloats (twoPi * phase[0]) + m) * decay;
            }
            else
            {
                tone = sinLanes (toFloats (twoPi * phase[mode])) * (p[6] * p[5] / static_cast<float> (mode + 1)) * decay;
            }
            // A mode at or above 0.45 sr is silent but its phase still moves, at that limit.
            const Floats audibleLanes = toFloats (select (audible, doubles (1.0), doubles (0.0)));
            sum += select (audibleLanes != 0.0f, tone, Floats {});
            phase[mode] = wrapPhase (phase[mode] + minimum (frequency, doubles (ceiling)) / sampleRate);
        }

        const DoubleMask wide = doubleMask (groups[i].lanes);
        for (int mode = 0; mode < 4; ++mode)
            store (&voices.phases[mode][first], select (wide, phase[mode], loadDoubles (&voices.phases[mode][first])));

        const Floats y = tanhLanes ((drive + 1.0f) * sum) / (0.5f * drive + 1.0f);
        out[i] = y * frame.tremolo;
    }
}

void InstrumentEngine::readyWheels (const Frame& frame) noexcept
{
    if (wheelsNeedTuning)
    {
        wheels.tune (noteFrequencies.data(), std::exp2 (bendSemitones / 12.0), sampleRate);
        wheelsNeedTuning = false;
    }
    // Only the wheels that some sounding key reads through a drawbar that is out.
    uint64_t needed[3] {};
    for (uint32_t remaining = voices.sounding; remaining != 0; remaining &= remaining - 1)
    {
        const int n = voices.note[__builtin_ctz (remaining)];
        const int word = n / 64, shift = n % 64;
        needed[word] |= frame.wheelPattern << shift;
        if (shift != 0)
            needed[word + 1] |= frame.wheelPattern >> (64 - shift);
    }
    wheels.computeSines (needed);
}

void InstrumentEngine::gearworkManor (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const float* p = frame.p;
    readyWheels (frame);
    const int percussionOffset = p[15] >= 2.5f ? 31 : 24;
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Floats percussionEnvelope = expLanes (toFloats (-loadDoubles (&voices.time[first]) / static_cast<double> (p[16])));
        float tone[laneCount] {};
        for (int l = 0; l < laneCount; ++l)
        {
            if ((groups[i].lanes & (1u << l)) == 0)
                continue;
            const float* wheel = wheels.sines + voices.note[first + l];
            float drawbars = 0.0f;
            for (int j = 0; j < 9; ++j)
                drawbars += frame.drawbarGain[j] * wheel[drawbarOffsets[j]];
            const float percussion = p[14] * wheel[percussionOffset] * percussionEnvelope[l];
            const float leakage = p[17] * wheel[leakageOffset];
            tone[l] = (drawbars + percussion + leakage) * 0.23f;
        }
        out[i] = loadFloats (tone);
    }
}

} // namespace qorsuite
