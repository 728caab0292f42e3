// The synthesisers: Regent Poly (55), Solo Wire (56), Carrier Quartz (57) and
// Spectra Skyline (58). Each gives a voice's sample before envelope and velocity.
#include "engines/instrument/EngineFrame.h"
#include "engines/instrument/Oscillators.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qorsuite
{

using namespace instrument;

namespace
{
constexpr int tableFamilies = 3;
constexpr int tablesPerFamily = 3;
constexpr int tableLevels = 8;
constexpr int harmonics = 128;

} // namespace

void InstrumentEngine::deriveSynthFrame (Frame& frame) noexcept
{
    const float* p = frame.p;
    switch (productId)
    {
        case 55:
        {
            const double d = detuneFactor.get (p[6], cachesEnabled, [] (float cents) { return std::exp2 (static_cast<double> (cents) / 2400.0); });
            const double v = std::exp2 (static_cast<double> (frame.modulationSine * p[13] / 12.0f));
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
            const float position = std::clamp (p[6] + frame.modulationSine * p[11], 0.0f, 1.0f);
            const auto warped = static_cast<float> (std::pow (static_cast<double> (position), std::exp2 (2.0 * p[7] - 1.0)));
            const float u = 2.0f * warped;
            frame.table = u >= 1.0f ? 1 : 0;
            frame.tableFraction = u - static_cast<float> (frame.table);
            frame.family = p[5] >= 1.0f ? 1 : 0;
            frame.familyFraction = p[5] - static_cast<float> (frame.family);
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

// Each stage runs over every group before the next begins: the groups'
// chains are independent, so the processor overlaps them.
void InstrumentEngine::regentPoly (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const float* p = frame.p;
    const Doubles width = doubles (p[7]);
    const Doubles shape = doubles (p[5]);
    Floats x[maxGroups];
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Doubles f = groupFrequencies (first);
        const Doubles dt1 = stepSize (f * frame.stepScale1);
        const Doubles dt2 = stepSize (f * frame.stepScale2);
        const Doubles phase1 = loadDoubles (&voices.phases[0][first]);
        const Doubles phase2 = loadDoubles (&voices.phases[1][first]);
        const Doubles o1 = sawPulse (phase1, width, shape, dt1);
        const Doubles o2 = sawPulse (phase2, width, shape, dt2);
        x[i] = toFloats ((o1 + o2) * 0.5);
        const DoubleMask wide = doubleMask (groups[i].lanes);
        store (&voices.phases[0][first], select (wide, wrapPhase (phase1 + dt1), phase1));
        store (&voices.phases[1][first], select (wide, wrapPhase (phase2 + dt2), phase2));
    }

    // Cutoff: key tracking around middle C and the envelope in octaves.
    Floats g[maxGroups];
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Doubles note = toDoubles (loadInts (&voices.note[first]));
        const DoublesPair key { (note - 60.0) * static_cast<double> (p[11]) / 12.0 + toDoubles (groups[i].level) * static_cast<double> (p[10]),
                                doubles (p[8]) };
        g[i] = groupCaches[first / laneCount].cutoffG.get (key, cachesEnabled, [this] (const DoublesPair& k) {
            const Doubles cutoff = clampCutoff (k.second * exp2Lanes (k.first), sampleRate);
            return toFloats (tanLanes (pi * cutoff / sampleRate));
        });
    }

    const Floats k = floats (frame.filterK);
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Floats s1 = loadFloats (&voices.filterState1[first]);
        const Floats s2 = loadFloats (&voices.filterState2[first]);
        Floats n1 = s1, n2 = s2;
        out[i] = resonantLowpass (x[i], n1, n2, g[i], k);
        const Ints narrow = floatMask (groups[i].lanes);
        store (&voices.filterState1[first], select (narrow, n1, s1));
        store (&voices.filterState2[first], select (narrow, n2, s2));
    }
}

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

    const float y = std::tanh ((static_cast<float> (o + sub * p[7]) / (p[7] + 1.0f)) * (p[12] + 1.0f));

    const double cutoff = clampCutoff (p[8] * std::exp2 (static_cast<double> (voices.level[v]) * p[10]), sampleRate);
    const auto g = static_cast<float> (std::tan (pi * cutoff / sampleRate));
    return resonantLowpass (y, voices.filterState1[v], voices.filterState2[v], g, frame.filterK);
}

void InstrumentEngine::carrierQuartz (const Group* groups, int count, const Frame& frame, Floats* out) noexcept
{
    const float* p = frame.p;
    const Doubles ratios = doubles (p[5], p[6], p[7], p[8]);
    const float modSustain = p[15];
    const bool blended = p[13] != 0.0f; // at 0 the blend is the chain exactly

    const OperatorSteps* steps[maxGroups];
    Doubles phase[maxGroups][4];
    Floats m[maxGroups], r[maxGroups], half[2][maxGroups];
    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const Doubles f = groupFrequencies (first);
        steps[i] = &groupCaches[first / laneCount].operatorSteps.get (DoublesPair { f, ratios }, cachesEnabled, [this] (const DoublesPair& k) {
            OperatorSteps result;
            const Doubles ceiling = doubles (0.8 * sampleRate);
            for (int op = 0; op < 4; ++op)
                result.step[op] = minimum (k.second[op] * k.first, ceiling) / (2.0 * sampleRate);
            return result;
        });
        // The envelope is a float signal; only its time argument needs double.
        const Floats decayed = expLanes (toFloats (-loadDoubles (&voices.time[first]) / static_cast<double> (p[14])));
        m[i] = modSustain + (1.0f - modSustain) * decayed;
        for (int op = 0; op < 4; ++op)
            phase[i][op] = loadDoubles (&voices.phases[op][first]);
        r[i] = loadFloats (&voices.feedback[first]);
    }

    // Two half-steps per frame; operator 4 feeds back its last output. Only that
    // feedback ties the second half to the first, so both halves' chains are
    // evaluated side by side, each stage for both at once.
    Floats angle[2][maxGroups][4];
    for (int i = 0; i < count; ++i)
        for (int op = 0; op < 4; ++op)
        {
            angle[0][i][op] = toFloats (twoPi * phase[i][op]);
            phase[i][op] = wrapPhase (phase[i][op] + steps[i]->step[op]);
            angle[1][i][op] = toFloats (twoPi * phase[i][op]);
            phase[i][op] = wrapPhase (phase[i][op] + steps[i]->step[op]);
        }

    Floats op4[2][maxGroups], op3[2][maxGroups], op2[2][maxGroups];
    for (int i = 0; i < count; ++i)
        op4[0][i] = sinLanes (angle[0][i][3] + p[12] * r[i]);
    for (int i = 0; i < count; ++i)
    {
        op4[1][i] = sinLanes (angle[1][i][3] + p[12] * op4[0][i]);
        op3[0][i] = sinLanes (angle[0][i][2] + op4[0][i] * p[11] * m[i]);
    }
    for (int i = 0; i < count; ++i)
    {
        op3[1][i] = sinLanes (angle[1][i][2] + op4[1][i] * p[11] * m[i]);
        op2[0][i] = sinLanes (angle[0][i][1] + op3[0][i] * p[10] * m[i]);
    }
    for (int i = 0; i < count; ++i)
    {
        op2[1][i] = sinLanes (angle[1][i][1] + op3[1][i] * p[10] * m[i]);
        half[0][i] = sinLanes (angle[0][i][0] + op2[0][i] * p[9] * m[i]);
    }
    for (int i = 0; i < count; ++i)
    {
        half[1][i] = sinLanes (angle[1][i][0] + op2[1][i] * p[9] * m[i]);
        r[i] = op4[1][i];
    }
    if (blended)
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < count; ++i)
            {
                const Floats pairs = 0.5f * (sinLanes (angle[h][i][0] + sinLanes (angle[h][i][1]) * p[9] * m[i]) + op3[h][i]);
                half[h][i] = half[h][i] + (pairs - half[h][i]) * p[13];
            }

    for (int i = 0; i < count; ++i)
    {
        const int first = groups[i].first;
        const DoubleMask wide = doubleMask (groups[i].lanes);
        for (int op = 0; op < 4; ++op)
            store (&voices.phases[op][first], select (wide, phase[i][op], loadDoubles (&voices.phases[op][first])));
        store (&voices.feedback[first], select (floatMask (groups[i].lanes), r[i], loadFloats (&voices.feedback[first])));
        out[i] = 0.5f * half[0][i] + 0.5f * half[1][i];
    }
}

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
        const MipChoice& mips = groupCaches[first / laneCount].mips.get (f, cachesEnabled, [this] (const Doubles& frequency) {
            MipChoice choice {};
            for (int l = 0; l < laneCount; ++l)
            {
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
            if ((groups[i].lanes & (1u << l)) == 0)
                continue;
            double& phase = voices.phases[0][first + l];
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
            const auto w = [&] (int family) {
                const float a = mip (family, T);
                return tf != 0.0f ? a * (1.0f - tf) + mip (family, T + 1) * tf : a;
            };
            const float wF = w (F);
            oscillator[l] = ff != 0.0f ? wF + (w (F + 1) - wF) * ff : wF;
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
        const Ints narrow = floatMask (groups[i].lanes);
        store (&voices.filterState1[first], select (narrow, n1, s1));
        store (&voices.filterState2[first], select (narrow, n2, s2));
    }
}

void InstrumentEngine::buildWavetables()
{
    // sin (2 pi m n / N) is entry (m n) mod N of one sine period.
    std::array<double, tableLength> sine;
    for (int j = 0; j < tableLength; ++j)
        sine[(size_t) j] = std::sin (twoPi * j / tableLength);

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
                    case 0: a[k] = std::pow (1.0 / kd, 0.45 * T + 1.2) * (0.35 * std::cos ((0.3 * T + 0.6) * kd) + 1.0); break;
                    case 1: a[k] = ((k % 2 == 1) ? 1.0 : 0.12) * std::exp (-kd / (14.0 * T + 8.0)) / std::sqrt (kd) * (0.4 * std::cos (0.7 * kd + T) + 0.6); break;
                    default:
                    {
                        const double centre = (kd - 5.0 * T - 3.0) / 3.0;
                        a[k] = std::pow (1.0 / kd, 1.1) * (std::exp (-centre * centre) + 0.2);
                        break;
                    }
                }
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
                    if ((m & (m - 1)) == 0)
                    {
                        const int level = 7 - __builtin_ctz ((unsigned) m);
                        float* t = wavetables.data() + (size_t) (((family * tablesPerFamily + table) * tableLevels + level) * (tableLength + 1));
                        t[n] = static_cast<float> (acc / total);
                    }
                }
            }
            for (int level = 0; level < tableLevels; ++level)
            {
                float* t = wavetables.data() + (size_t) (((family * tablesPerFamily + table) * tableLevels + level) * (tableLength + 1));
                t[tableLength] = t[0];
            }
        }
    }
}

} // namespace qorsuite
