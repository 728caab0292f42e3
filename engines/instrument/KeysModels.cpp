// The keyboards: Satin Keys (59), struck tines with velocity FM, and Gearwork
// Manor (60), shared tonewheels under nine drawbars.
#include "engines/instrument/EngineFrame.h"
#include "engines/instrument/KeysVoices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qorsuite
{

using namespace instrument;

namespace
{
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
} // namespace

// The needed wheels four at a time. A phase only needs its distance to the
// nearest whole turn: sin (2 pi x) repeats.
void Tonewheels::pack (const uint64_t (&needed)[3]) noexcept
{
    listed = 0;
    for (int word = 0; word < 3; ++word)
    {
        packedFor[word] = needed[word];
        for (uint64_t bits = needed[word]; bits != 0; bits &= bits - 1)
            list[listed++] = word * 64 + __builtin_ctzll (bits);
    }
    int padded = listed;
    for (; padded % laneCount != 0; ++padded)
        list[padded] = list[listed - 1];
    for (int i = 0; i < padded; ++i)
    {
        const int k = list[i];
        packedAnchor[i] = anchorPhase[k];
        packedStep[i] = step[k];
        packedAudible[i] = audible[k];
    }
    packed = true;
}

void Tonewheels::computeSines (const uint64_t (&needed)[3], bool cached) noexcept
{
    if (! (cached && packed && packedFor[0] == needed[0] && packedFor[1] == needed[1] && packedFor[2] == needed[2]))
        pack (needed);
    if (listed == 0)
        return;

    const Pair shifter = pair (6755399441055744.0); // 1.5 * 2^52: adding it rounds to an integer
    const auto elapsed = static_cast<double> (frame - anchorFrame);
    for (int i = 0; i < listed; i += laneCount)
    {
        const Doubles anchors = loadDoubles (&packedAnchor[i]), steps = loadDoubles (&packedStep[i]);
        const Pair x[2] { anchors.low + elapsed * steps.low, anchors.high + elapsed * steps.high };
        Pair turns[2];
        for (int h = 0; h < 2; ++h)
            turns[h] = x[h] - ((x[h] + shifter) - shifter);
        const Floats s = sinLanes (toFloats (Doubles { turns[0], turns[1] } * twoPi)) * loadFloats (&packedAudible[i]);
        for (int l = 0; l < laneCount; ++l)
            sines[list[i + l]] = s[l];
    }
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
        // Settled once per change of drawbars, percussion or leakage.
        std::array<float, 13> key;
        std::copy (p + 5, p + 18, key.begin());
        frame.registration = &registration.get (key, cachesEnabled, [] (const std::array<float, 13>& rows) {
            Registration r;
            for (int j = 0; j < 9; ++j)
            {
                const float gain = drawbarGain (rows[(size_t) j]);
                if (gain == 0.0f)
                    continue; // pushed in: adds nothing, read nothing
                r.wheelPattern |= uint64_t { 1 } << drawbarOffsets[j];
                r.offset[r.out] = drawbarOffsets[j];
                r.gain[r.out++] = gain;
            }
            if (rows[9] != 0.0f)
                r.wheelPattern |= uint64_t { 1 } << (rows[10] >= 2.5f ? 31 : 24);
            if (rows[12] != 0.0f)
                r.wheelPattern |= uint64_t { 1 } << leakageOffset;
            return r;
        });
        // Every voice moves left and right together with the rotor.
        const float q = p[19] * 0.7f * frame.modulationSine;
        frame.organLeft = std::sqrt ((1.0f - q) * 0.5f);
        frame.organRight = std::sqrt ((1.0f + q) * 0.5f);
    }
}

void InstrumentEngine::satinKeys (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
#if defined(QOR_INSTRUMENT_AVX2)
    if (wideLanes)
        return satinKeysWide (groups, count, frame, out);
#endif
    satinKeysIn<NarrowLanes> (groups, count, frame, out);
}

void InstrumentEngine::readyWheels (const Frame& frame) noexcept
{
    if (wheelsNeedTuning)
        tuneWheels();
    // Only the wheels that some sounding key reads through a drawbar that is out.
    auto& w = wheelNeeds;
    const uint64_t pattern = frame.registration->wheelPattern;
    if (! (cachesEnabled && w.valid && w.sounding == voices.sounding && w.pattern == pattern
           && std::memcmp (w.notes, voices.note, sizeof w.notes) == 0))
    {
        uint64_t needed[3] {};
        for (uint32_t remaining = voices.sounding; remaining != 0; remaining &= remaining - 1)
        {
            const int n = voices.note[__builtin_ctz (remaining)];
            const int word = n / 64, shift = n % 64;
            needed[word] |= pattern << shift;
            if (shift != 0)
                needed[word + 1] |= pattern >> (64 - shift);
        }
        std::memcpy (w.notes, voices.note, sizeof w.notes);
        std::memcpy (w.words, needed, sizeof needed);
        w.sounding = voices.sounding;
        w.pattern = pattern;
        w.valid = true;
    }
    wheels.computeSines (w.words, cachesEnabled);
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
        // Each lane reads its own key's wheels; a free lane reads key 0's, harmlessly.
        const float* wheel[laneCount];
        for (int l = 0; l < laneCount; ++l)
            wheel[l] = wheels.sines + std::max (voices.note[first + l], 0);
        const auto read = [&wheel] (int offset) { return Floats { wheel[0][offset], wheel[1][offset], wheel[2][offset], wheel[3][offset] }; };

        const Registration& registry = *frame.registration;
        Floats drawbars {};
        for (int j = 0; j < registry.out; ++j)
            drawbars += registry.gain[j] * read (registry.offset[j]);
        const Floats percussion = p[14] * read (percussionOffset) * percussionEnvelope;
        const Floats leakage = p[17] * read (leakageOffset);
        out[i] = (drawbars + percussion + leakage) * 0.23f;
    }
}

} // namespace qorsuite
