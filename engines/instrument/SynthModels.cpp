// The synthesisers: Regent Poly (55), Solo Wire (56), Carrier Quartz (57) and
// Spectra Skyline (58). Each gives a voice's sample before envelope and velocity.
#include "engines/instrument/InstrumentEngine.h"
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

Ints noteLanes (const int32_t* notes) noexcept
{
    Ints n;
    std::memcpy (&n, notes, sizeof n);
    return n;
}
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

void InstrumentEngine::regentPoly (int first, unsigned lanes, const Frame& frame, Floats level, Floats& s, Floats& q) noexcept
{
    const float* p = frame.p;
    const Doubles f = groupFrequencies (first);
    const Doubles dt1 = stepSize (f * frame.stepScale1);
    const Doubles dt2 = stepSize (f * frame.stepScale2);
    const Doubles width = doubles (p[7]);
    const Doubles shape = doubles (p[5]);
    const Doubles phase1 = loadDoubles (&voices.phases[0][first]);
    const Doubles phase2 = loadDoubles (&voices.phases[1][first]);
    const Doubles o1 = sawPulse (phase1, width, shape, dt1);
    const Doubles o2 = sawPulse (phase2, width, shape, dt2);
    const Floats x = toFloats ((o1 + o2) * 0.5);
    const Longs wide = doubleMask (lanes);
    store (&voices.phases[0][first], wide != 0 ? wrapPhase (phase1 + dt1) : phase1);
    store (&voices.phases[1][first], wide != 0 ? wrapPhase (phase2 + dt2) : phase2);

    // Cutoff: key tracking around middle C and the envelope in octaves.
    const Ints notes = noteLanes (&voices.note[first]);
    const Doubles note = __builtin_convertvector (notes, Doubles);
    const DoublesPair key { (note - 60.0) * static_cast<double> (p[11]) / 12.0 + toDoubles (level) * static_cast<double> (p[10]),
                            doubles (p[8]) };
    const Floats g = groupCaches[first / laneCount].cutoffG.get (key, cachesEnabled, [this] (const DoublesPair& k) {
        const Doubles cutoff = clampCutoff (k.second * exp2Lanes (k.first), sampleRate);
        return toFloats (tanLanes (pi * cutoff / sampleRate));
    });

    const Floats s1 = loadFloats (&voices.filterState1[first]);
    const Floats s2 = loadFloats (&voices.filterState2[first]);
    Floats n1 = s1, n2 = s2;
    s = resonantLowpass (x, n1, n2, g, floats (frame.filterK));
    const Ints narrow = floatMask (lanes);
    store (&voices.filterState1[first], narrow != 0 ? n1 : s1);
    store (&voices.filterState2[first], narrow != 0 ? n2 : s2);

    // Chord notes spread over up to 70 % of the field.
    const Floats seventh = __builtin_convertvector (notes % 7, Floats);
    q = (seventh / 3.0f - 1.0f) * p[14] * 0.7f;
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

void InstrumentEngine::carrierQuartz (int first, unsigned lanes, const Frame& frame, Floats& s) noexcept
{
    const float* p = frame.p;
    const Doubles f = groupFrequencies (first);
    const Doubles ratios = { p[5], p[6], p[7], p[8] };
    const OperatorSteps& steps = groupCaches[first / laneCount].operatorSteps.get (DoublesPair { f, ratios }, cachesEnabled, [this] (const DoublesPair& k) {
        OperatorSteps out;
        const Doubles ceiling = doubles (0.8 * sampleRate);
        for (int op = 0; op < 4; ++op)
            out.step[op] = minimum (k.second[op] * k.first, ceiling) / (2.0 * sampleRate);
        return out;
    });

    const Doubles time = loadDoubles (&voices.time[first]);
    const double modSustain = p[15];
    const Floats m = toFloats (modSustain + (1.0 - modSustain) * expLanes (-time / static_cast<double> (p[14])));

    Doubles phase[4];
    for (int op = 0; op < 4; ++op)
        phase[op] = loadDoubles (&voices.phases[op][first]);
    const Floats feedbackBefore = loadFloats (&voices.feedback[first]);
    Floats r = feedbackBefore;
    Floats out[2];

    for (int h = 0; h < 2; ++h)
    {
        const Floats angle1 = toFloats (twoPi * phase[0]);
        const Floats angle2 = toFloats (twoPi * phase[1]);
        const Floats op4 = sinLanes (toFloats (twoPi * phase[3]) + p[12] * r);
        const Floats op3 = sinLanes (toFloats (twoPi * phase[2]) + op4 * p[11] * m);
        const Floats op2 = sinLanes (angle2 + op3 * p[10] * m);
        const Floats chain = sinLanes (angle1 + op2 * p[9] * m);
        if (p[13] != 0.0f)
        {
            const Floats pairs = 0.5f * (sinLanes (angle1 + sinLanes (angle2) * p[9] * m) + op3);
            out[h] = chain + (pairs - chain) * p[13];
        }
        else
        {
            out[h] = chain; // the blend at 0 is the chain exactly
        }
        r = op4;
        for (int op = 0; op < 4; ++op)
            phase[op] = wrapPhase (phase[op] + steps.step[op]);
    }

    const Longs wide = doubleMask (lanes);
    for (int op = 0; op < 4; ++op)
    {
        const Doubles before = loadDoubles (&voices.phases[op][first]);
        store (&voices.phases[op][first], wide != 0 ? phase[op] : before);
    }
    store (&voices.feedback[first], floatMask (lanes) != 0 ? r : feedbackBefore);
    s = 0.5f * out[0] + 0.5f * out[1];
}

void InstrumentEngine::spectraSkyline (int first, unsigned lanes, const Frame& frame, Floats& s) noexcept
{
    const Doubles f = groupFrequencies (first);
    const MipChoice& mips = groupCaches[first / laneCount].mips.get (f, cachesEnabled, [this] (const Doubles& frequency) {
        MipChoice out {};
        for (int l = 0; l < laneCount; ++l)
        {
            const double ratio = 128.0 * frequency[l] / (0.45 * sampleRate);
            if (ratio <= 1.0)
            {
                out.lower[l] = 1;
                out.upper[l] = 2;
                continue;
            }
            const double lambda = std::log2 (ratio) + 1.0;
            if (lambda > 7.0)
            {
                out.lower[l] = out.upper[l] = 7;
                continue;
            }
            out.lower[l] = static_cast<int32_t> (lambda);
            out.upper[l] = std::min (out.lower[l] + 1, 7);
            out.fraction[l] = static_cast<float> (lambda - out.lower[l]);
        }
        return out;
    });

    const int T = frame.table;
    const float tf = frame.tableFraction;
    const int F = frame.family;
    const float ff = frame.familyFraction;
    float oscillator[laneCount] {};

    for (int l = 0; l < laneCount; ++l)
    {
        if ((lanes & (1u << l)) == 0)
            continue;
        const int v = first + l;
        double& phase = voices.phases[0][v];
        const double scaled = phase * tableLength;
        const auto i = static_cast<int> (scaled);
        const auto fr = static_cast<float> (scaled - i);
        const int L1 = mips.lower[l], L2 = mips.upper[l];
        const float lf = mips.fraction[l];

        const auto read = [&] (int family, int table, int level) {
            const float* t = wavetable (family, table, level);
            return t[i] + (t[i + 1] - t[i]) * fr;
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

    const Floats x = loadFloats (oscillator);
    const Floats s1 = loadFloats (&voices.filterState1[first]);
    const Floats s2 = loadFloats (&voices.filterState2[first]);
    Floats n1 = s1, n2 = s2;
    s = resonantLowpass (x, n1, n2, floats (frame.filterG), floats (frame.filterK));
    const Ints narrow = floatMask (lanes);
    store (&voices.filterState1[first], narrow != 0 ? n1 : s1);
    store (&voices.filterState2[first], narrow != 0 ? n2 : s2);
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
