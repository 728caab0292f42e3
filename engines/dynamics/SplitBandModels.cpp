// Hush Warden and Delta Tiers: products that act on part of the spectrum and
// leave the rest untouched.
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorsuite
{

using namespace dynamics;

// De-esser: a band-pass copy drives the detector, and only that band is turned down.
void DynamicsEngine::runHushWarden (const float* p, float* left, float* right, int count) noexcept
{
    designPair (0, SectionType::BandPass, p[0], p[4], 0.0);
    SectionPairRun band (sections[0], sections[1]);
    const auto detector = follower (0, 0.25, controlTime (p[5]), count);
    const float quiet = belowLimit (0, p[1] - 3.0f, count);
    // Listen crossfades to the band the detector hears.
    const float listen = p[3];
    const float mix = 0.01f * p[6];

    float level = envelope[0], reductionDb = 0.0f;
    for (int start = 0; start < count; start += rowLength)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        // The band and its detector frame by frame; the cut for the whole row.
        float bandL[rowLength], bandR[rowLength], detected[rowLength], kept[rowLength];
        bool loud = false;
        for (int i = 0; i < n; ++i)
        {
            float bL = dryL[i], bR = dryR[i];
            band.process (bL, bR);
            detector.step (level, std::max (std::fabs (bL), std::fabs (bR)));
            bandL[i] = bL;
            bandR[i] = bR;
            detected[i] = level;
            loud = loud || ! (level <= quiet);
        }

        // A fixed 8:1 above the threshold, never deeper than the range control.
        reductionDb = rowGains (detected, n, quiet, loud, 0.0f, [&] (float db) { return std::min (kneeReduction (db - p[1], 6.0f, 0.875f), p[2]); }, kept);

        for (int i = 0; i < n; ++i)
        {
            const float L = dryL[i], R = dryR[i];
            const float cut = 1.0f - kept[i];
            const float eL = L - cut * bandL[i];
            const float eR = R - cut * bandR[i];
            dryL[i] = mixed (L, eL + (bandL[i] - eL) * listen, mix);
            dryR[i] = mixed (R, eR + (bandR[i] - eR) * listen, mix);
        }
    }
    envelope[0] = level;
    reduction = positive (reductionDb);
}

namespace
{
// The crossover and the three band detectors over a row of frames: each band's
// two channels, band[k][c][i], and its detector's level, detected[k * n + i];
// loud[k] tells whether band k's level rose above quiet[k] anywhere in the row.
struct SplitRow
{
    float lowCoefficient, highCoefficient;
    float attack[3], release[3];
    const float* quiet;
    float* state; // left low, left mid, right low, right mid
    float* level; // low, mid, high

    static constexpr int rowLength = 64;

    void run (const float* dryL, const float* dryR, int n, float (*band)[2][rowLength], float* detected, bool* loud) const noexcept;
};

#if QOR_DYNAMICS_LANES
// Both channels of a split side by side in one register, the three detectors
// in another, each lane through the same operations, in the same order, as the
// frame-by-frame form below.
inline __m128 flushed (__m128 v) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
    return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (memoryFloor)), v);
}

// The frame loop over a row. The flush of the memories to 0 below the floor
// lengthens every frame's chain of dependent steps, yet changes a value only
// where a memory decays through the floor, which happens in a few rows at
// most. Without `flushing` the loop leaves it out and returns whether it would
// have changed any memory (a value below the floor other than +0); the caller
// then runs the row again with it.
template <bool flushing>
bool splitFrames (const float* dryL, const float* dryR, int n, __m128 cLo, __m128 cHi, __m128 rise, __m128 fall, __m128& lowState,
                  __m128& midState, __m128& lv, __m128& highest, float* lowMid, float* highs, float* levels) noexcept
{
    const __m128 sign = _mm_set1_ps (-0.0f);
    __m128 changed = _mm_setzero_ps();
    // The bits a flush would clear, gathered.
    const auto settle = [&changed] (__m128 v) {
        const __m128 f = flushed (v);
        if (flushing)
            return f;
        changed = _mm_or_ps (changed, _mm_xor_ps (f, v));
        return v;
    };
    for (int i = 0; i < n; ++i)
    {
        const __m128 in = _mm_unpacklo_ps (_mm_load_ss (dryL + i), _mm_load_ss (dryR + i));
        const __m128 low = _mm_add_ps (lowState, _mm_mul_ps (_mm_sub_ps (in, lowState), cLo));
        const __m128 rest = _mm_sub_ps (in, low);
        const __m128 mid = _mm_add_ps (midState, _mm_mul_ps (_mm_sub_ps (rest, midState), cHi));
        const __m128 high = _mm_sub_ps (rest, mid);
        const __m128 pair = _mm_movelh_ps (low, mid);
        _mm_store_ps (lowMid + 4 * i, pair);
        _mm_storel_pi (reinterpret_cast<__m64*> (highs + 2 * i), high);
        const __m128 a = _mm_andnot_ps (sign, pair), h = _mm_andnot_ps (sign, high);
        if (flushing)
        {
            lowState = flushed (low);
            midState = flushed (mid);
        }
        else
        {
            // Both memories' magnitudes are in `a` already: one test for the two.
            changed = _mm_or_ps (changed, _mm_and_ps (_mm_cmplt_ps (a, _mm_set1_ps (memoryFloor)), pair));
            lowState = low;
            midState = mid;
        }

        // max (|left|, |right|) of each band; both operands are magnitudes, so
        // the two forms of max agree even where they are equal.
        const __m128 target = _mm_max_ps (_mm_shuffle_ps (a, h, _MM_SHUFFLE (1, 0, 2, 0)), _mm_shuffle_ps (a, h, _MM_SHUFFLE (1, 1, 3, 1)));
        const __m128 rising = _mm_cmpgt_ps (target, lv);
        const __m128 k = _mm_or_ps (_mm_and_ps (rising, rise), _mm_andnot_ps (rising, fall));
        lv = settle (_mm_sub_ps (lv, _mm_mul_ps (k, _mm_sub_ps (target, lv))));
        _mm_store_ps (levels + 4 * i, lv);
        highest = _mm_max_ps (highest, lv);
    }
    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (changed), _mm_setzero_si128())) != 0xffff;
}

void SplitRow::run (const float* dryL, const float* dryR, int n, float (*band)[2][rowLength], float* detected, bool* loud) const noexcept
{
    // Frame i's bands as [low L, low R, mid L, mid R] and [high L, high R], and
    // its levels as [low, mid, high, -]: turned into rows once the row is done.
    alignas (16) float lowMid[4 * rowLength], highs[2 * rowLength + 2], levels[4 * rowLength];
    const __m128 cLo = _mm_set1_ps (lowCoefficient), cHi = _mm_set1_ps (highCoefficient);
    // The fourth detector lane follows the high band's right channel; nothing reads it.
    const __m128 rise = _mm_setr_ps (attack[0], attack[1], attack[2], attack[2]);
    const __m128 fall = _mm_setr_ps (release[0], release[1], release[2], release[2]);
    const __m128 lowAtStart = _mm_setr_ps (state[0], state[2], 0.0f, 0.0f);
    const __m128 midAtStart = _mm_setr_ps (state[1], state[3], 0.0f, 0.0f);
    const __m128 levelAtStart = _mm_setr_ps (level[0], level[1], level[2], 0.0f);
    __m128 lowState = lowAtStart, midState = midAtStart, lv = levelAtStart;
    __m128 highest = _mm_set1_ps (-std::numeric_limits<float>::infinity());
    if (splitFrames<false> (dryL, dryR, n, cLo, cHi, rise, fall, lowState, midState, lv, highest, lowMid, highs, levels))
    {
        lowState = lowAtStart;
        midState = midAtStart;
        lv = levelAtStart;
        highest = _mm_set1_ps (-std::numeric_limits<float>::infinity());
        splitFrames<true> (dryL, dryR, n, cLo, cHi, rise, fall, lowState, midState, lv, highest, lowMid, highs, levels);
    }
    state[0] = _mm_cvtss_f32 (lowState);
    state[2] = _mm_cvtss_f32 (_mm_shuffle_ps (lowState, lowState, 1));
    state[1] = _mm_cvtss_f32 (midState);
    state[3] = _mm_cvtss_f32 (_mm_shuffle_ps (midState, midState, 1));
    alignas (16) float last[4], peak[4];
    _mm_store_ps (last, lv);
    _mm_store_ps (peak, highest);
    for (int k = 0; k < 3; ++k)
    {
        level[k] = last[k];
        // Levels are never NaN: the row's largest is above quiet exactly when one of them is.
        loud[k] = ! (peak[k] <= quiet[k]);
    }

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 r0 = _mm_load_ps (lowMid + 4 * i), r1 = _mm_load_ps (lowMid + 4 * i + 4);
        __m128 r2 = _mm_load_ps (lowMid + 4 * i + 8), r3 = _mm_load_ps (lowMid + 4 * i + 12);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (band[0][0] + i, r0);
        _mm_storeu_ps (band[0][1] + i, r1);
        _mm_storeu_ps (band[1][0] + i, r2);
        _mm_storeu_ps (band[1][1] + i, r3);
        const __m128 h0 = _mm_load_ps (highs + 2 * i), h1 = _mm_load_ps (highs + 2 * i + 4);
        _mm_storeu_ps (band[2][0] + i, _mm_shuffle_ps (h0, h1, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (band[2][1] + i, _mm_shuffle_ps (h0, h1, _MM_SHUFFLE (3, 1, 3, 1)));
        __m128 l0 = _mm_load_ps (levels + 4 * i), l1 = _mm_load_ps (levels + 4 * i + 4);
        __m128 l2 = _mm_load_ps (levels + 4 * i + 8), l3 = _mm_load_ps (levels + 4 * i + 12);
        _MM_TRANSPOSE4_PS (l0, l1, l2, l3);
        _mm_storeu_ps (detected + i, l0);
        _mm_storeu_ps (detected + n + i, l1);
        _mm_storeu_ps (detected + 2 * n + i, l2);
    }
    for (; i < n; ++i)
    {
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 2; ++c)
                band[k][c][i] = lowMid[4 * i + 2 * k + c];
        for (int c = 0; c < 2; ++c)
            band[2][c][i] = highs[2 * i + c];
        for (int k = 0; k < 3; ++k)
            detected[k * n + i] = levels[4 * i + k];
    }
}
#else
void SplitRow::run (const float* dryL, const float* dryR, int n, float (*band)[2][rowLength], float* detected, bool* loud) const noexcept
{
    float lowState[2] { state[0], state[2] }, midState[2] { state[1], state[3] };
    float lv[3] { level[0], level[1], level[2] };
    loud[0] = loud[1] = loud[2] = false;
    for (int i = 0; i < n; ++i)
    {
        const float input[2] { dryL[i], dryR[i] };
        for (int c = 0; c < 2; ++c)
        {
            const float low = lowState[c] + (input[c] - lowState[c]) * lowCoefficient;
            const float rest = input[c] - low;
            const float mid = midState[c] + (rest - midState[c]) * highCoefficient;
            lowState[c] = std::fabs (low) < memoryFloor ? 0.0f : low;
            midState[c] = std::fabs (mid) < memoryFloor ? 0.0f : mid;
            band[0][c][i] = low;
            band[1][c][i] = mid;
            band[2][c][i] = rest - mid;
        }
        for (int k = 0; k < 3; ++k)
        {
            const float target = std::max (std::fabs (band[k][0][i]), std::fabs (band[k][1][i]));
            glide (lv[k], target, target > lv[k] ? attack[k] : release[k]);
            if (std::fabs (lv[k]) < memoryFloor)
                lv[k] = 0.0f;
            detected[k * n + i] = lv[k];
            loud[k] = loud[k] || ! (lv[k] <= quiet[k]);
        }
    }
    state[0] = lowState[0];
    state[1] = midState[0];
    state[2] = lowState[1];
    state[3] = midState[1];
    for (int k = 0; k < 3; ++k)
        level[k] = lv[k];
}
#endif

// The reductions of a band's row, negated (-0 where there is none): the fixed
// 6 dB knee on each level in dB, and none where the follower is at or below
// quiet. Returns the last frame's reduction.
float bandReductions (float* decibels, const float* detected, int n, float quiet, float threshold, float slope) noexcept
{
    int i = 0;
#if QOR_DYNAMICS_LANES
    // kneeReduction (over, 6, slope), its three cases as lanes.
    const __m128 q = _mm_set1_ps (quiet), t = _mm_set1_ps (threshold), s = _mm_set1_ps (slope);
    const __m128 half = _mm_set1_ps (3.0f), twelve = _mm_set1_ps (12.0f), sign = _mm_set1_ps (-0.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 over = _mm_sub_ps (_mm_loadu_ps (decibels + i), t);
        const __m128 into = _mm_add_ps (over, half);
        const __m128 knee = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (s, into), into), twelve);
        const __m128 above = _mm_cmpge_ps (over, half);
        __m128 r = _mm_or_ps (_mm_and_ps (above, _mm_mul_ps (s, over)), _mm_andnot_ps (above, knee));
        // None at or below the knee's foot, nor for a quiet follower.
        const __m128 none = _mm_or_ps (_mm_cmple_ps (over, _mm_xor_ps (half, sign)), _mm_cmple_ps (_mm_loadu_ps (detected + i), q));
        r = _mm_andnot_ps (none, r);
        _mm_storeu_ps (decibels + i, _mm_xor_ps (r, sign));
    }
#endif
    for (; i < n; ++i)
        decibels[i] = -(detected[i] <= quiet ? 0.0f : kneeReduction (decibels[i] - threshold, 6.0f, slope));
    return n > 0 ? -decibels[n - 1] : 0.0f;
}
} // namespace

// Three-band compressor on complementary one-pole splits. Each band's gain is
// applied as a cut of that band from the full signal, so with every gain at 1
// the input comes back bit for bit, not just within rounding.
void DynamicsEngine::runDeltaTiers (const float* p, float* left, float* right, int count) noexcept
{
    const auto corner = [this] (CachedCorner& cache, float hz)
    {
        if (! (cachesEnabled && sameBits (cache.hz, hz) && cache.rate == sampleRate))
        {
            cache.hz = hz;
            cache.rate = sampleRate;
            cache.coefficient = static_cast<float> (1.0 - std::exp (-twoPi * static_cast<double> (hz) / sampleRate));
        }
        return cache.coefficient;
    };

    float quiet[3];
    for (int k = 0; k < 3; ++k)
        quiet[k] = belowLimit (k, p[2 + k] - 3.0f, count);
    float state[4] { crossoverState[0], crossoverState[1], crossoverState[2], crossoverState[3] };
    float level[3] { envelope[0], envelope[1], envelope[2] };
    SplitRow split { corner (crossoverCorner[0], p[0]), corner (crossoverCorner[1], p[1]), {}, {}, quiet, state, level };
    // The low band's follower is slower than the other two.
    static constexpr double attackMs[3] { 20.0, 3.0, 3.0 }, releaseMs[3] { 200.0, 80.0, 80.0 };
    for (int k = 0; k < 3; ++k)
    {
        split.attack[k] = followerTimes[k].attack.get (attackMs[k], sampleRate, cachesEnabled);
        split.release[k] = followerTimes[k].release.get (releaseMs[k], sampleRate, cachesEnabled);
    }
    const float slope = 1.0f - 1.0f / p[5];
    const float makeup = gain (0, p[6]);
    const float mix = 0.01f * p[7];

    static_assert (SplitRow::rowLength == rowLength, "one row length");
    float deepest = 0.0f;
    for (int start = 0; start < count; start += rowLength)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        // The levels lie band after band, so each level function takes all
        // three bands in one call.
        float band[3][2][rowLength], detected[3 * rowLength], decibels[3 * rowLength], lost[3 * rowLength];
        bool loud[3];
        split.run (dryL, dryR, n, band, detected, loud);

        deepest = 0.0f;
        const bool anyLoud = loud[0] || loud[1] || loud[2];
        if (anyLoud)
            levels->levelDb (detected, decibels, 3 * n);
        for (int k = 0; k < 3; ++k)
        {
            float* const d = decibels + k * n;
            if (! loud[k])
            {
                std::fill (d, d + n, 0.0f);
                continue;
            }
            deepest = std::max (deepest, bandReductions (d, detected + k * n, n, quiet[k], p[2 + k], slope));
        }
        if (anyLoud)
        {
            levels->dbToGain (decibels, lost, 3 * n);
            for (int j = 0; j < 3 * n; ++j)
                lost[j] = 1.0f - lost[j];
        }
        else
            std::fill (lost, lost + 3 * n, 0.0f); // 1 - dbToGain (-0)

        for (int i = 0; i < n; ++i)
        {
            float cut[2] { 0.0f, 0.0f };
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 2; ++c)
                    cut[c] += lost[k * n + i] * band[k][c][i];
            dryL[i] = mixed (dryL[i], (dryL[i] - cut[0]) * makeup, mix);
            dryR[i] = mixed (dryR[i], (dryR[i] - cut[1]) * makeup, mix);
        }
    }
    std::copy (std::begin (state), std::end (state), std::begin (crossoverState));
    std::copy (std::begin (level), std::end (level), std::begin (envelope));
    reduction = positive (deepest);
}

} // namespace qorsuite
