// The synthesisers: Regent Poly (55), Solo Wire (56), Carrier Quartz (57) and
// Spectra Skyline (58). Each gives a voice's sample before envelope and velocity.
#include "engines/instrument/EngineFrame.h"
#include "engines/instrument/Oscillators.h"
#include "engines/instrument/SynthVoices.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qorsuite
{

using namespace instrument;

namespace
{
// Harmonics summed into every wavetable; buildWavetables keeps the partial sums at 1, 2, 4 … 128
// harmonics as levels 7 down to 0, so level 0 holds all 128.
constexpr int harmonics = 128;

} // namespace

// Works out once per frame the values the synthesisers share across voices, by productId: for 55
// the two oscillators' step scales and the filter damping, for 56 only the damping, for 58 the
// wavetable and family blend and a fixed filter coefficient; any other id, 57 among them, leaves
// the frame untouched.
void InstrumentEngine::deriveSynthFrame (Frame& frame) noexcept
{
    const float* p = frame.p;
    switch (productId)
    {
        case 55:
        {
            // d = 2^(cents / 2400) is half the detune as a ratio: oscillator 1 runs at v / d and
            // oscillator 2 at v d, so they lie p[6] cents apart, centred on the note; 10 cents
            // gives d ≈ 1.00289. The value is cached on p[6] when caches are on.
            const double d = detuneFactor.get (p[6], cachesEnabled, [] (float cents) { return std::exp2 (static_cast<double> (cents) / 2400.0); });
            // Vibrato: the modulation sine times p[13] semitones, turned into a frequency ratio.
            const double v = std::exp2 (static_cast<double> (frame.modulationSine * p[13] / 12.0f));
            // Dividing by the sample rate lets regentPolyIn get cycles per sample as a voice's
            // frequency times the step scale.
            frame.stepScale1 = v / d / sampleRate;
            frame.stepScale2 = v * d / sampleRate;
            frame.filterK = resonanceDamping (p[9]);
            break;
        }
        case 56:
            frame.filterK = resonanceDamping (p[9]);
            break;
        case 58:
        {
            // Scan position: p[6] moved by the modulation sine at depth p[11], held to 0..1.
            const float position = std::clamp (p[6] + frame.modulationSine * p[11], 0.0f, 1.0f);
            // Warped by the power 2^(2 p[7] - 1): p[7] at 0.5 gives power 1 and leaves the
            // position as it is, 0 gives 0.5 and 1 gives 2.
            const auto warped = static_cast<float> (std::pow (static_cast<double> (position), std::exp2 (2.0 * p[7] - 1.0)));
            // Splits 0..2 into a table and the fraction towards the next: warped 0.7 gives u 1.4,
            // table 1, fraction 0.4; warped 1 gives table 1 with fraction 1, so spectraSkyline
            // then reads wholly from table 2.
            const float u = 2.0f * warped;
            frame.table = u >= 1.0f ? 1 : 0;
            frame.tableFraction = u - static_cast<float> (frame.table);
            // The family blend is split the same way from p[5]: 1.3 gives family 1 and fraction
            // 0.3.
            frame.family = p[5] >= 1.0f ? 1 : 0;
            frame.familyFraction = p[5] - static_cast<float> (frame.family);
            // One filter coefficient for every voice this frame, with the cutoff held to 10 Hz ..
            // 0.42 sr and the result cached on p[8].
            frame.filterG = fixedFilterG.get (p[8], cachesEnabled, [this] (float hz) {
                return static_cast<float> (std::tan (pi * clampCutoff (hz, sampleRate) / sampleRate));
            });
            frame.filterK = resonanceDamping (p[9]);
            break;
        }
        default:
            break;
    }
}

// Takes the AVX2 path only when it is compiled in and wideLanes is set; either policy gives the
// same bits.
void InstrumentEngine::regentPoly (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
#if defined(QOR_INSTRUMENT_AVX2)
    if (wideLanes)
        return regentPolyWide (groups, count, frame, out);
#endif
    regentPolyIn<NarrowLanes> (groups, count, frame, out);
}

// One voice per call, in scalar doubles: phases[0] is the main oscillator and phases[1] a square
// one octave down; each is read before it is advanced.
float InstrumentEngine::soloWire (int v, const Frame& frame) noexcept
{
    const float* p = frame.p;
    const double f = voiceFrequency (v);
    double& phase = voices.phases[0][v];
    double& subPhase = voices.phases[1][v];

    const double dt = stepSize (f, sampleRate);
    const double o = sawPulse (phase, static_cast<double> (p[6]), static_cast<double> (p[5]), dt);
    phase = wrapPhase (phase + dt);

    const double subDt = stepSize (0.5 * f, sampleRate);
    const double sub = blepPulse (subPhase, 0.5, subDt, 1.0 / subDt);
    subPhase = wrapPhase (subPhase + subDt);

    // Scaling by 1 / (1 + p[7]) keeps the mix's scale as the sub level p[7] grows (p[7] 1 halves
    // both), then p[12] + 1 drives it into tanh.
    const float y = std::tanh ((static_cast<float> (o + sub * p[7]) / (p[7] + 1.0f)) * (p[12] + 1.0f));

    // Cutoff is p[8] Hz raised by level times p[10] octaves, worked out for every sample with no
    // cache.
    const double cutoff = clampCutoff (p[8] * std::exp2 (static_cast<double> (voices.level[v]) * p[10]), sampleRate);
    const auto g = static_cast<float> (std::tan (pi * cutoff / sampleRate));
    return resonantLowpass (y, voices.filterState1[v], voices.filterState2[v], g, frame.filterK);
}

void InstrumentEngine::carrierQuartz (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
#if defined(QOR_INSTRUMENT_AVX2)
    if (wideLanes)
        return carrierQuartzWide (groups, count, frame, out);
#endif
    carrierQuartzIn<NarrowLanes> (groups, count, frame, out);
}

// Works on groups of four: first each active lane reads its blended wavetable sample and advances
// its phase, then the whole group runs through the lowpass.
void InstrumentEngine::spectraSkyline (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const int T = frame.table;
    const float tf = frame.tableFraction;
    const int F = frame.family;
    const float ff = frame.familyFraction;

    Floats x[maxGroups];
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Doubles f = groupFrequencies (first);
        // The mip levels depend only on the four lanes' frequencies, so they are cached per group.
        const MipChoice& mips = groupCaches[first / laneCount].mips.get (f, cachesEnabled, [this] (const Doubles& frequency) {
            MipChoice choice {};
            for (int l = 0; l < laneCount; ++l)
            {
                // How far harmonic 128 would pass 0.45 sr. A ratio of 6 gives lambda 3.585: levels
                // 3 and 4 blended at 0.585. Up to ratio 1 the choice is levels 1 and 2 at fraction
                // 0, which a ratio just above 1 continues smoothly; past lambda 7 only the
                // one-harmonic level 7 is read. Fractions not set stay 0 from the value
                // initialisation.
                const double ratio = 128.0 * frequency[l] / (0.45 * sampleRate);
                if (ratio <= 1.0)
                {
                    choice.lower[l] = 1;
                    choice.upper[l] = 2;
                    continue;
                }
                const double lambda = std::log2 (ratio) + 1.0;
                if (lambda > 7.0)
                {
                    choice.lower[l] = choice.upper[l] = 7;
                    continue;
                }
                choice.lower[l] = static_cast<int32_t> (lambda);
                choice.upper[l] = std::min (choice.lower[l] + 1, 7);
                choice.fraction[l] = static_cast<float> (lambda - choice.lower[l]);
            }
            return choice;
        });

        float oscillator[laneCount] {};
        for (int l = 0; l < laneCount; ++l)
        {
            // Lanes not taking part keep oscillator 0 and leave their phase alone.
            if ((groups[i].lanes & (1u << l)) == 0)
                continue;
            double& phase = voices.phases[0][first + l];
            // index + 1 can reach tableLength; that guard entry repeats entry 0, set in
            // buildWavetables.
            const double scaled = phase * tableLength;
            const auto index = static_cast<int> (scaled);
            const auto fr = static_cast<float> (scaled - index);
            const int L1 = mips.lower[l], L2 = mips.upper[l];
            const float lf = mips.fraction[l];

            const auto read = [&] (int family, int table, int level) {
                const float* t = wavetable (family, table, level);
                return t[index] + (t[index + 1] - t[index]) * fr;
            };
            // A blend whose fraction is 0 is its first side exactly, so that side alone is read.
            const auto mip = [&] (int family, int table) {
                const float low = read (family, table, L1);
                return lf != 0.0f ? low + (read (family, table, L2) - low) * lf : low;
            };
            // The blend goes on to tables T and T + 1 within a family, and last of all to families
            // F and F + 1, each step skipped when its fraction is 0.
            const auto w = [&] (int family) {
                const float a = mip (family, T);
                return tf != 0.0f ? a * (1.0f - tf) + mip (family, T + 1) * tf : a;
            };
            const float wF = w (F);
            oscillator[l] = ff != 0.0f ? wF + (w (F + 1) - wF) * ff : wF;
            // The phase advances by f / sr, with no stepSize clamp.
            phase = wrapPhase (phase + f[l] / sampleRate);
        }
        x[i] = loadFloats (oscillator);
    }

    const Floats g = floats (frame.filterG), k = floats (frame.filterK);
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Floats s1 = loadFloats (&voices.filterState1[first]);
        const Floats s2 = loadFloats (&voices.filterState2[first]);
        Floats n1 = s1, n2 = s2;
        out[i] = resonantLowpass (x[i], n1, n2, g, k);
        // The filter runs in all four lanes, but only the lanes taking part keep the new state.
        const Ints narrow = floatMask (groups[i].lanes);
        store (&voices.filterState1[first], select (narrow, n1, s1));
        store (&voices.filterState2[first], select (narrow, n2, s2));
    }
}

// Fills every family, table and level: first the harmonic amplitudes of a table, then one sweep
// over the samples that records the partial sums.
void InstrumentEngine::buildWavetables()
{
    // sin (2 pi m n / N) is entry (m n) mod N of one sine period.
    std::array<double, tableLength> sine;
    for (int j = 0; j < tableLength; ++j)
        sine[(size_t) j] = std::sin (twoPi * j / tableLength);

    // Index 0 is unused; harmonic k's amplitude is a[k].
    double a[harmonics + 1] {};
    for (int family = 0; family < tableFamilies; ++family)
    {
        for (int table = 0; table < tablesPerFamily; ++table)
        {
            const double T = table;
            double total = 0.0;
            for (int k = 1; k <= harmonics; ++k)
            {
                const double kd = k;
                switch (family)
                {
                    // Family 0 is a power-law rolloff that steepens with the table, with a cosine
                    // ripple; family 1 has odd harmonics full and even ones at 0.12, falling off
                    // exponentially and more slowly in higher tables; any other family is a bump
                    // centred at harmonic 5 T + 3 over a floor of 0.2.
                    case 0: a[k] = std::pow (1.0 / kd, 0.45 * T + 1.2) * (0.35 * std::cos ((0.3 * T + 0.6) * kd) + 1.0); break;
                    case 1: a[k] = ((k % 2 == 1) ? 1.0 : 0.12) * std::exp (-kd / (14.0 * T + 8.0)) / std::sqrt (kd) * (0.4 * std::cos (0.7 * kd + T) + 0.6); break;
                    default:
                    {
                        const double centre = (kd - 5.0 * T - 3.0) / 3.0;
                        a[k] = std::pow (1.0 / kd, 1.1) * (std::exp (-centre * centre) + 0.2);
                        break;
                    }
                }
                // The sum of all 128 |a| scales every level, so no level's samples pass 1 in
                // magnitude.
                total += std::fabs (a[k]);
            }

            // One pass per sample: the running sum is each level's table when it
            // has just taken in 1, 2, 4, ... 128 harmonics.
            for (int n = 0; n < tableLength; ++n)
            {
                double acc = 0.0;
                for (int m = 1; m <= harmonics; ++m)
                {
                    acc += a[m] * sine[(size_t) ((m * n) % tableLength)];
                    // m is a power of two here: m = 1 goes to level 7 and m = 128 (ctz 7) to level
                    // 0.
                    if ((m & (m - 1)) == 0)
                    {
                        const int level = 7 - __builtin_ctz ((unsigned) m);
                        // Tables are laid out family by family, then table, then level, each
                        // tableLength + 1 floats long.
                        float* t = wavetables.data() + (size_t) (((family * tablesPerFamily + table) * tableLevels + level) * (tableLength + 1));
                        t[n] = static_cast<float> (acc / total);
                    }
                }
            }
            for (int level = 0; level < tableLevels; ++level)
            {
                float* t = wavetables.data() + (size_t) (((family * tablesPerFamily + table) * tableLevels + level) * (tableLength + 1));
                // The guard entry lets the reader interpolate past the last sample without
                // wrapping.
                t[tableLength] = t[0];
            }
        }
    }
}

} // namespace qorsuite
