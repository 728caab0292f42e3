// Falcon Grip, Harbor Bus, Ivory Arc and Twin Hammer: stereo-linked
// compressors, one detector driving one gain for both channels.
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/Lanes.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

namespace
{
// The threshold Falcon Grip's input control drives into.
constexpr float feedbackThresholdDb = -18.0f;
constexpr float feedbackMaximumReductionDb = 72.0f;
} // namespace

// Feedback compressor: the detector hears the previous compressed sample.
void DynamicsEngine::runFalconGrip (const float* p, float* left, float* right, int count) noexcept
{
    const float inputGain = gain (0, p[0]);
    const auto detector = follower (0, controlTime (p[1]), controlTime (p[2]), count);
    const float quiet = belowLimit (0, feedbackThresholdDb, count);
    const float slope = p[3] - 1.0f;
    // The iron: a blend towards tanh (1.8 y) / 1.8, whose small-signal gain is 1.
    const float iron = p[5];
    const float outputGain = gain (1, p[4]);
    const float mix = 0.01f * p[6];

    float level = envelope[0], feedback = feedbackLevel, reductionDb = 0.0f;
    for (int start = 0; start < count; start += rowLength)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        // Both channels' compressed samples, left then right, for the iron.
        float y[2 * rowLength], shaped[2 * rowLength];
        // The gain computer waits on the frame before, one value at a time,
        // where the C library's functions are quicker than the vector ones.
        for (int i = 0; i < n; ++i)
        {
            detector.step (level, feedback);
            reductionDb = 0.0f;
            if (! (level <= quiet))
            {
                const float over = levelDb (level) - feedbackThresholdDb;
                reductionDb = std::min (std::max (over * slope, 0.0f), feedbackMaximumReductionDb);
            }
            const float g = dbToGain (-reductionDb);
            const float yL = dryL[i] * inputGain * g;
            const float yR = dryR[i] * inputGain * g;
            feedback = std::max (std::fabs (yL), std::fabs (yR));
            y[i] = yL;
            y[rowLength + i] = yR;
        }

        // The iron does not feed back, so it waits for the whole row.
        if (iron != 0.0f)
        {
            for (int i = 0; i < n; ++i)
            {
                shaped[i] = 1.8f * y[i];
                shaped[n + i] = 1.8f * y[rowLength + i];
            }
            levels->tanh (shaped, shaped, 2 * n);
            for (int i = 0; i < 2 * n; ++i)
                shaped[i] /= 1.8f;
            for (int i = 0; i < n; ++i)
            {
                const float yL = y[i], yR = y[rowLength + i];
                dryL[i] = mixed (dryL[i], (yL + iron * (shaped[i] - yL)) * outputGain, mix);
                dryR[i] = mixed (dryR[i], (yR + iron * (shaped[n + i] - yR)) * outputGain, mix);
            }
        }
        else
            for (int i = 0; i < n; ++i)
            {
                dryL[i] = mixed (dryL[i], y[i] * outputGain, mix);
                dryR[i] = mixed (dryR[i], y[rowLength + i] * outputGain, mix);
            }
    }
    envelope[0] = level;
    feedbackLevel = feedback;
    reduction = positive (reductionDb);
}

// Bus compressor whose detector hears a high-passed copy, so bass does not pump the mix.
void DynamicsEngine::runHarborBus (const float* p, float* left, float* right, int count) noexcept
{
    designPair (24, SectionType::HighPass, p[4], 0.707, 0.0);
    SectionPairRun sideChain (sections[24], sections[25]);
    const auto detector = follower (0, controlTime (p[2]), controlTime (p[3]), count);
    // Below the knee there is nothing to compute.
    const float quiet = belowLimit (0, p[0] - 0.5f * p[5], count);
    const float slope = 1.0f - 1.0f / p[1];
    const float makeup = gain (0, p[6]);
    const float mix = 0.01f * p[7];

    float level = envelope[0], reductionDb = 0.0f;
    for (int start = 0; start < count; start += rowLength)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        float detected[rowLength], g[rowLength];
        bool loud = false;
        for (int i = 0; i < n; ++i)
        {
            float hL = dryL[i], hR = dryR[i];
            sideChain.process (hL, hR);
            detector.step (level, std::max (std::fabs (hL), std::fabs (hR)));
            detected[i] = level;
            loud = loud || ! (level <= quiet);
        }

        reductionDb = rowGains (detected, n, quiet, loud, 0.0f, [&] (float db) { return kneeReduction (db - p[0], p[5], slope); }, g);

        for (int i = 0; i < n; ++i)
        {
            const float L = dryL[i], R = dryR[i];
            dryL[i] = mixed (L, g[i] * L * makeup, mix);
            dryR[i] = mixed (R, g[i] * R * makeup, mix);
        }
    }
    envelope[0] = level;
    reduction = positive (reductionDb);
}

// Variable-mu compressor: the ratio grows with the level over the threshold,
// louder programme recovers more slowly, and a 2x tanh stage adds warmth.
//
// A row of frames passes three chains of dependent steps in turn: the
// detectors, the smoothing of the reduction and the 2x smoother, with the
// level functions between them. The chains of three successive rows run side
// by side in one loop (the detectors of one row beside the reduction of the
// row before and the 2x stage of the row before that), so that no chain waits
// for another; each row still meets every step in the same order.
void DynamicsEngine::runIvoryArc (const float* p, float* left, float* right, int count) noexcept
{
    const float drive = gain (0, p[0]);
    const float balance = gain (1, 0.5f * p[3]);
    const auto power = follower (0, controlTime (p[4]), controlTime (p[2]), count);
    const auto slow = follower (1, 100.0, controlTime (3.0f * p[2]), count);
    const float quiet = belowLimit (0, p[1] - 6.0f, count);
    const double h = 1.0 + 3.0 * static_cast<double> (p[5]);
    const float outputGain = gain (2, p[6]);
    const float mix = 0.01f * p[7];

    float meanSquare = envelope[0], slowLevel = envelope[1], smoothedReduction = envelope[2];
    float previousL = previousInput[0], previousR = previousInput[1];
    double sL = smoothedOutput[0], sR = smoothedOutput[1];

    struct Row
    {
        float* dryL;
        float* dryR;
        int n;
        float aL[rowLength], aR[rowLength], power[rowLength], detected[rowLength], slowAt[rowLength], target[rowLength], g[rowLength];
        float releaseTime[rowLength]; // the reduction's release time, from the slow level
        // The 2x stage's tanh values, four per frame: midpoint left, right, end left, right.
        double bent[4 * rowLength];
        float wet[2 * rowLength]; // the smoother's output, left and right per frame
    };
    Row rows[3];
    const int rowsInRun = (count + rowLength - 1) / rowLength;

    // The detectors: power, then the slow level. Their flushes are rare, so a
    // branch keeps them off the chains of dependent steps.
    const auto follow = [] (const FollowerRun& run, float& state, float target) {
        glide (state, target, run.coefficient (target > state));
        if (__builtin_expect (std::fabs (state) < memoryFloor, 0))
            state = 0.0f;
    };
    const auto detect = [&] (Row& row, int i) {
        follow (power, meanSquare, row.power[i]);
        const float rms = std::sqrt (meanSquare);
        follow (slow, slowLevel, rms);
        row.detected[i] = rms;
        row.slowAt[i] = slowLevel;
    };
    // The reduction follower; its release follows the slow level. For a run
    // the attack coefficient is looked up once; for a single frame only the
    // coefficient its step uses. The release's cache is held here while the
    // run lasts, where the frames' stores cannot reach it.
    const float attackTime = controlTime (p[4]), releaseScale = p[2];
    const float attack = count > 1 ? followerTimes[2].attack.get (attackTime, sampleRate, cachesEnabled) : 0.0f;
    CachedCoefficient release = followerTimes[2].release;
    const auto smooth = [&] (Row& row, int i) {
        const float target = row.target[i];
        const float k = target > smoothedReduction
                          ? (count > 1 ? attack : followerTimes[2].attack.get (attackTime, sampleRate, cachesEnabled))
                          : release.get (row.releaseTime[i], sampleRate, cachesEnabled);
        glide (smoothedReduction, target, k);
        if (std::fabs (smoothedReduction) < memoryFloor)
            smoothedReduction = 0.0f;
        row.g[i] = -smoothedReduction;
    };
    // The 2x smoother; the mix waits for the whole row.
#if QOR_DYNAMICS_LANES
    // Both channels side by side; a flush is rare, so it costs the chain a branch, not a step.
    __m128d s = _mm_set_pd (sR, sL);
    const __m128d share = _mm_set1_pd (0.65), floorLevel = _mm_set1_pd (memoryFloorDouble), signBit = _mm_set1_pd (-0.0);
    const auto saturate = [&] (Row& row, int i) {
        s = _mm_add_pd (s, _mm_mul_pd (share, _mm_sub_pd (_mm_loadu_pd (row.bent + 4 * i), s)));
        s = _mm_add_pd (s, _mm_mul_pd (share, _mm_sub_pd (_mm_loadu_pd (row.bent + 4 * i + 2), s)));
        const __m128d tiny = _mm_cmplt_pd (_mm_andnot_pd (signBit, s), floorLevel);
        if (_mm_movemask_pd (tiny) != 0)
            s = _mm_andnot_pd (tiny, s);
        _mm_storel_pi (reinterpret_cast<__m64*> (row.wet + 2 * i), _mm_cvtpd_ps (s));
    };
#else
    const auto saturate = [&] (Row& row, int i) {
        sL = sL + 0.65 * (row.bent[4 * i] - sL);
        sL = sL + 0.65 * (row.bent[4 * i + 2] - sL);
        sR = sR + 0.65 * (row.bent[4 * i + 1] - sR);
        sR = sR + 0.65 * (row.bent[4 * i + 3] - sR);
        if (std::fabs (sL) < memoryFloorDouble)
            sL = 0.0;
        if (std::fabs (sR) < memoryFloorDouble)
            sR = 0.0;
        row.wet[2 * i] = static_cast<float> (sL);
        row.wet[2 * i + 1] = static_cast<float> (sR);
    };
#endif
    const auto mixRow = [&] (Row& row) {
        int i = 0;
#if QOR_DYNAMICS_LANES
        const __m128 gain4 = _mm_set1_ps (outputGain), mix4 = _mm_set1_ps (mix);
        for (; i + 4 <= row.n; i += 4)
        {
            const __m128 first = _mm_loadu_ps (row.wet + 2 * i), second = _mm_loadu_ps (row.wet + 2 * i + 4);
            const __m128 wetL = _mm_mul_ps (_mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)), gain4);
            const __m128 wetR = _mm_mul_ps (_mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)), gain4);
            const __m128 dryL = _mm_loadu_ps (row.dryL + i), dryR = _mm_loadu_ps (row.dryR + i);
            _mm_storeu_ps (row.dryL + i, _mm_add_ps (dryL, _mm_mul_ps (_mm_sub_ps (wetL, dryL), mix4)));
            _mm_storeu_ps (row.dryR + i, _mm_add_ps (dryR, _mm_mul_ps (_mm_sub_ps (wetR, dryR), mix4)));
        }
#endif
        for (; i < row.n; ++i)
        {
            row.dryL[i] = mixed (row.dryL[i], row.wet[2 * i] * outputGain, mix);
            row.dryR[i] = mixed (row.dryR[i], row.wet[2 * i + 1] * outputGain, mix);
        }
    };

    // Stage t: the detectors of row t, the reduction of row t - 1, the 2x stage of row t - 2.
    for (int t = 0; t < rowsInRun + 2; ++t)
    {
        Row* const detecting = t < rowsInRun ? &rows[t % 3] : nullptr;
        Row* const smoothing = t >= 1 && t - 1 < rowsInRun ? &rows[(t - 1) % 3] : nullptr;
        Row* const saturating = t >= 2 ? &rows[(t - 2) % 3] : nullptr;
        if (detecting != nullptr)
        {
            Row& row = *detecting;
            row.dryL = left + t * rowLength;
            row.dryR = right + t * rowLength;
            row.n = std::min (rowLength, count - t * rowLength);
            for (int i = 0; i < row.n; ++i)
            {
                row.aL[i] = row.dryL[i] * drive * balance;
                row.aR[i] = row.dryR[i] * drive / balance;
                row.power[i] = (row.aL[i] * row.aL[i] + row.aR[i] * row.aR[i]) * 0.5f;
            }
        }

        // Only the last row can be shorter than the others, and it is the one
        // furthest on: the frames all stages have come first.
        const int all = std::min ({ detecting != nullptr ? detecting->n : rowLength, smoothing != nullptr ? smoothing->n : rowLength,
                                    saturating != nullptr ? saturating->n : rowLength });
        if (detecting != nullptr && smoothing != nullptr && saturating != nullptr)
            for (int i = 0; i < all; ++i)
            {
                detect (*detecting, i);
                smooth (*smoothing, i);
                saturate (*saturating, i);
            }
        else if (detecting != nullptr && smoothing != nullptr)
            for (int i = 0; i < all; ++i)
            {
                detect (*detecting, i);
                smooth (*smoothing, i);
            }
        else if (smoothing != nullptr && saturating != nullptr)
            for (int i = 0; i < all; ++i)
            {
                smooth (*smoothing, i);
                saturate (*saturating, i);
            }
        else if (detecting != nullptr)
            for (int i = 0; i < all; ++i)
                detect (*detecting, i);
        else if (smoothing != nullptr)
            for (int i = 0; i < all; ++i)
                smooth (*smoothing, i);
        else if (saturating != nullptr)
            for (int i = 0; i < all; ++i)
                saturate (*saturating, i);
        if (detecting != nullptr)
            for (int i = all; i < detecting->n; ++i)
                detect (*detecting, i);
        if (smoothing != nullptr)
            for (int i = all; i < smoothing->n; ++i)
                smooth (*smoothing, i);
        if (saturating != nullptr)
        {
            for (int i = all; i < saturating->n; ++i)
                saturate (*saturating, i);
            mixRow (*saturating);
        }

        // The detected row's reduction targets.
        if (detecting != nullptr)
        {
            Row& row = *detecting;
            const int n = row.n;
            bool loud = false;
            int k = 0;
#if QOR_DYNAMICS_LANES
            // max (shortest, t) keeps t when t is NaN, as controlTime does.
            const __m128 quiet4 = _mm_set1_ps (quiet), unit = _mm_set1_ps (1.0f), scale = _mm_set1_ps (releaseScale),
                         shortest = _mm_set1_ps (controlTime (0.0f));
            __m128 anyLoud = _mm_setzero_ps();
            for (; k + 4 <= n; k += 4)
            {
                anyLoud = _mm_or_ps (anyLoud, _mm_cmpnle_ps (_mm_loadu_ps (row.detected + k), quiet4));
                _mm_storeu_ps (row.releaseTime + k, _mm_max_ps (shortest, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (row.slowAt + k), unit), scale)));
            }
            loud = _mm_movemask_ps (anyLoud) != 0;
#endif
            for (; k < n; ++k)
            {
                loud = loud || ! (row.detected[k] <= quiet);
                row.releaseTime[k] = controlTime ((row.slowAt[k] + 1.0f) * releaseScale);
            }
            if (loud)
            {
                float decibels[rowLength], mu[rowLength];
                levels->levelDb (row.detected, decibels, n);
                int i = 0;
#if QOR_DYNAMICS_LANES
                // The scalar steps below, four frames at a time.
                const __m128 threshold = _mm_set1_ps (p[1]), zero = _mm_setzero_ps(), sign = _mm_set1_ps (-0.0f);
                for (; i + 4 <= n; i += 4)
                {
                    const __m128 over = _mm_sub_ps (_mm_loadu_ps (decibels + i), threshold);
                    _mm_storeu_ps (decibels + i, over);
                    _mm_storeu_ps (mu + i, _mm_and_ps (_mm_cmpgt_ps (over, zero), _mm_div_ps (_mm_xor_ps (over, sign), _mm_set1_ps (18.0f))));
                }
#endif
                for (; i < n; ++i)
                {
                    decibels[i] -= p[1];
                    // exp (-0) is exactly 1: at or below the threshold there is nothing to compute.
                    mu[i] = decibels[i] > 0.0f ? -decibels[i] / 18.0f : 0.0f;
                }
                levels->exp (mu, mu, n);
                i = 0;
#if QOR_DYNAMICS_LANES
                // kneeReduction (over, 12, slope), its three cases as lanes.
                const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (6.0f), quietLevel = _mm_set1_ps (quiet);
                for (; i + 4 <= n; i += 4)
                {
                    const __m128 ratio = _mm_add_ps (_mm_set1_ps (1.25f), _mm_mul_ps (_mm_set1_ps (3.75f), _mm_sub_ps (one, _mm_loadu_ps (mu + i))));
                    const __m128 slope = _mm_sub_ps (one, _mm_div_ps (one, ratio));
                    const __m128 over = _mm_loadu_ps (decibels + i);
                    const __m128 into = _mm_add_ps (over, half);
                    const __m128 knee = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (slope, into), into), _mm_set1_ps (24.0f));
                    const __m128 above = _mm_cmpge_ps (over, half);
                    const __m128 r = _mm_or_ps (_mm_and_ps (above, _mm_mul_ps (slope, over)), _mm_andnot_ps (above, knee));
                    const __m128 none = _mm_or_ps (_mm_cmple_ps (over, _mm_xor_ps (half, sign)), _mm_cmple_ps (_mm_loadu_ps (row.detected + i), quietLevel));
                    _mm_storeu_ps (row.target + i, _mm_andnot_ps (none, r));
                }
#endif
                for (; i < n; ++i)
                {
                    const float ratio = 1.25f + 3.75f * (1.0f - mu[i]);
                    row.target[i] = row.detected[i] <= quiet ? 0.0f : kneeReduction (decibels[i], 12.0f, 1.0f - 1.0f / ratio);
                }
            }
            else
                std::fill (row.target, row.target + n, 0.0f);
        }

        // The smoothed row's gains and the hyperbolic tangents of its 2x stage,
        // which do not depend on the smoother.
        if (smoothing != nullptr)
        {
            Row& row = *smoothing;
            const int n = row.n;
            levels->dbToGain (row.g, row.g, n);
            // The inputs b, left and right per frame, after the frame before the row's.
            float b[2 * rowLength + 2];
            b[0] = previousL;
            b[1] = previousR;
            int i = 0;
#if QOR_DYNAMICS_LANES
            for (; i + 4 <= n; i += 4)
            {
                const __m128 g = _mm_loadu_ps (row.g + i);
                const __m128 bL = _mm_mul_ps (_mm_loadu_ps (row.aL + i), g), bR = _mm_mul_ps (_mm_loadu_ps (row.aR + i), g);
                _mm_storeu_ps (b + 2 * i + 2, _mm_unpacklo_ps (bL, bR));
                _mm_storeu_ps (b + 2 * i + 6, _mm_unpackhi_ps (bL, bR));
            }
#endif
            for (; i < n; ++i)
            {
                b[2 * i + 2] = row.aL[i] * row.g[i];
                b[2 * i + 3] = row.aR[i] * row.g[i];
            }
            i = 0;
#if QOR_DYNAMICS_LANES
            const __m128d scale = _mm_set1_pd (h), half = _mm_set1_pd (0.5); // halving is exact, as dividing by 2 is
            __m128d before = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (b))));
            for (; i < n; ++i)
            {
                const __m128d now = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (b + 2 * i + 2))));
                _mm_storeu_pd (row.bent + 4 * i, _mm_mul_pd (_mm_mul_pd (scale, _mm_add_pd (before, now)), half));
                _mm_storeu_pd (row.bent + 4 * i + 2, _mm_mul_pd (scale, now));
                before = now;
            }
#endif
            for (; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    row.bent[4 * i + c] = h * (static_cast<double> (b[2 * i + c]) + static_cast<double> (b[2 * i + 2 + c])) / 2.0;
                    row.bent[4 * i + 2 + c] = h * b[2 * i + 2 + c];
                }
            previousL = b[2 * n];
            previousR = b[2 * n + 1];
            levels->tanhOver (row.bent, row.bent, 4 * n, h);
        }
    }
    followerTimes[2].release = release;
    envelope[0] = meanSquare;
    envelope[1] = slowLevel;
    envelope[2] = smoothedReduction;
    previousInput[0] = previousL;
    previousInput[1] = previousR;
#if QOR_DYNAMICS_LANES
    _mm_store_sd (&sL, s);
    _mm_storeh_pd (&sR, s);
#endif
    smoothedOutput[0] = sL;
    smoothedOutput[1] = sR;
    reduction = positive (smoothedReduction);
}

// Parallel compression: a crushed, saturated and darkened copy blended with the dry signal.
void DynamicsEngine::runTwinHammer (const float* p, float* left, float* right, int count) noexcept
{
    const auto detector = follower (0, controlTime (p[1]), controlTime (p[2]), count);
    // One control sets threshold, ratio and makeup together.
    const float crush = p[0];
    const float threshold = -12.0f - 0.36f * crush;
    const float ratio = 4.0f + 0.36f * crush;
    const float slope = 1.0f - 1.0f / ratio;
    const float makeupDb = 0.24f * crush;
    const float quiet = belowLimit (0, threshold - 1.5f, count);
    designPair (0, SectionType::LowPass, p[4], 0.707, 0.0);
    SectionPairRun tone (sections[0], sections[1]);
    const float outputGain = gain (0, p[5]);
    const float mix = 0.01f * p[3];

    // The detector of one row runs beside the tone filter of the row before:
    // two chains of dependent steps that need not wait for each other.
    float crushed[2][2 * rowLength];
    int waiting = 0; // frames of the row before, crushed, that the filter has still to take
    float *waitingL = nullptr, *waitingR = nullptr;
    const float* waitingCrushed = nullptr;
    const auto finish = [&] (int i) {
        float cL = waitingCrushed[i];
        float cR = waitingCrushed[waiting + i];
        tone.process (cL, cR);
        waitingL[i] = mixed (waitingL[i], cL * outputGain, mix);
        waitingR[i] = mixed (waitingR[i], cR * outputGain, mix);
    };

    float level = envelope[0], reductionDb = 0.0f;
    for (int start = 0, row = 0; start < count; start += rowLength, ++row)
    {
        const int n = std::min (rowLength, count - start);
        float* const dryL = left + start;
        float* const dryR = right + start;
        float detected[rowLength], g[rowLength];
        float* const shaped = crushed[row & 1];
        bool loud = false;
        for (int i = 0; i < n; ++i)
        {
            detector.step (level, std::max (std::fabs (dryL[i]), std::fabs (dryR[i])));
            detected[i] = level;
            loud = loud || ! (level <= quiet);
            if (i < waiting)
                finish (i);
        }
        for (int i = n; i < waiting; ++i)
            finish (i);

        // x - 0 is x: while nothing is reduced the gain is the makeup alone.
        reductionDb = rowGains (detected, n, quiet, loud, makeupDb, [&] (float db) { return kneeReduction (db - threshold, 3.0f, slope); }, g);

        for (int i = 0; i < n; ++i)
        {
            shaped[i] = 1.5f * g[i] * dryL[i];
            shaped[n + i] = 1.5f * g[i] * dryR[i];
        }
        levels->tanh (shaped, shaped, 2 * n);
        for (int i = 0; i < 2 * n; ++i)
            shaped[i] /= 1.5f;
        waiting = n;
        waitingL = dryL;
        waitingR = dryR;
        waitingCrushed = shaped;
    }
    for (int i = 0; i < waiting; ++i)
        finish (i);
    envelope[0] = level;
    reduction = positive (reductionDb);
}

} // namespace qorsuite
