// Willow Curve, Birch Desk, Breeze Ledge, Bedrock Swell, Lancet Band, Fader Row,
// Tidal Quartet and Prism Axis: cascades of the cached biquad sections. Their
// section lists are written once, in equaliserCascade, which the engine filters
// through and the editor's response curves are drawn from.
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/EqualiserCascade.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

namespace
{
constexpr float lancetFrequencies[6] { 60.0f, 180.0f, 540.0f, 1600.0f, 4800.0f, 12000.0f };
constexpr float faderFrequencies[12] { 31.0f,   63.0f,   125.0f,  250.0f,  500.0f,  1000.0f,
                                       2000.0f, 3000.0f, 4000.0f, 6000.0f, 8000.0f, 16000.0f };
constexpr float tidalFrequencies[4] { 120.0f, 600.0f, 2800.0f, 9000.0f };

// 1/sqrt(2) in single precision: the mid/side encode and decode.
constexpr float midSideScale = 0.70710677f;

// Tidal Quartet's bells: full range 18 dB above the threshold.
constexpr float dynamicSpanDb = 18.0f;
constexpr double bellAttackMs = 5.0, bellReleaseMs = 100.0;

BandDesign band (SectionType type, double frequencyHz, double q, double gainDb) noexcept
{
    BandDesign b;
    b.type = type;
    b.frequencyHz = frequencyHz;
    b.q = q;
    b.gainDb = gainDb;
    return b;
}
} // namespace

namespace dynamics
{

bool equaliserCascade (int32_t productId, const float* p, int curve, const float* bandGains, EqualiserCascade& c) noexcept
{
    c.count = 0;
    c.outputDb = 0.0f;
    c.mix = 1.0f;
    if (curve < 0 || curve >= curveCount (productId))
        return false;

    auto* b = c.bands;
    switch (productId)
    {
        case 11: // boost and cut of a region sit at different frequencies and slopes, so together they shape
            b[0] = band (SectionType::LowShelf, p[2], 0.7, p[0]);
            b[1] = band (SectionType::LowShelf, 1.8f * p[2], 0.55, -p[1]);
            b[2] = band (SectionType::Peak, p[5], p[6], p[3]);
            b[3] = band (SectionType::HighShelf, 1.3f * p[5], 0.65, -p[4]);
            c.count = 4;
            c.outputDb = p[7];
            break;
        case 12: // the high-pass is always in circuit
            b[0] = band (SectionType::HighPass, p[0], 0.707, 0.0);
            b[1] = band (SectionType::LowShelf, 110.0, 0.7, p[1]);
            b[2] = band (SectionType::Peak, p[2], p[4], p[3]);
            b[3] = band (SectionType::HighShelf, 9000.0, 0.7, p[5]);
            c.count = 4;
            c.outputDb = p[6];
            c.mix = 0.01f * p[7];
            break;
        case 13:
            b[0] = band (SectionType::HighShelf, p[0], p[2], p[1]);
            c.count = 1;
            c.outputDb = p[3];
            c.mix = 0.01f * p[4];
            break;
        case 14: // a resonance above 0.707 raises a peak just above the low cut
            b[0] = band (SectionType::HighPass, p[0], p[3], 0.0);
            b[1] = band (SectionType::LowShelf, p[1], 0.8, p[2]);
            c.count = 2;
            c.outputDb = p[4];
            c.mix = 0.01f * p[5];
            break;
        case 15: // one scale row moves all six bands, one Q row sets all six widths
            for (int k = 0; k < 6; ++k)
                b[k] = band (SectionType::Peak, lancetFrequencies[k] * p[6], p[7], p[k]);
            c.count = 6;
            break;
        case 16: // proportional Q: broad when flat, narrow at full boost or cut
            for (int k = 0; k < 12; ++k)
                b[k] = band (SectionType::Peak, faderFrequencies[k], 1.1f + 0.09f * std::fabs (p[k]), p[k]);
            c.count = 12;
            c.outputDb = p[12];
            break;
        case 17:
            for (int k = 0; k < 4; ++k)
                b[k] = band (SectionType::Peak, tidalFrequencies[k] * p[4], p[5],
                             curve == 0 ? p[k] : (bandGains != nullptr ? bandGains[k] : 0.0f));
            c.count = 4;
            c.mix = 0.01f * p[7];
            break;
        case 18:
            b[0] = band (SectionType::LowShelf, p[4], 0.7, curve == 0 ? p[0] : p[2]);
            b[1] = band (SectionType::HighShelf, p[5], 0.7, curve == 0 ? p[1] : p[3]);
            c.count = 2;
            c.outputDb = p[6];
            c.mix = 0.01f * p[7];
            break;
        default:
            return false;
    }
    return true;
}

double engineRate (double requested) noexcept
{
    const bool usable = std::isfinite (requested) && requested >= DynamicsEngine::lowestRate
                     && requested <= DynamicsEngine::highestRate;
    return usable ? requested : 44100.0;
}

std::complex<double> sectionResponse (const BiquadSection& s, double omega) noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -omega);
    const std::complex<double> z2 = z1 * z1;
    return (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
}

} // namespace dynamics

EqualiserResponse::EqualiserResponse (int32_t productId, const float* values, double sampleRate, const float* bandGains,
                                      int curve) noexcept
    : rate (engineRate (sampleRate))
{
    // The rows limited exactly as the engine limits them before a sample.
    const auto descriptor = describeProduct (productId);
    float p[ProductDescriptor::maxRows] {};
    const int rows = std::min (std::max (descriptor.count, 0), static_cast<int32_t> (ProductDescriptor::maxRows));
    for (int i = 0; i < rows; ++i)
    {
        const auto& row = descriptor.rows[i];
        const float v = values != nullptr ? values[i] : row.defaultValue;
        p[i] = std::isfinite (v) ? std::min (std::max (v, row.min), row.max) : row.defaultValue;
    }

    EqualiserCascade cascade;
    isEqualiser = equaliserCascade (productId, p, curve, bandGains, cascade);
    count = cascade.count;
    for (int k = 0; k < count; ++k)
    {
        const auto& b = cascade.bands[k];
        sections[k].design (b.type, b.frequencyHz, b.q, b.gainDb, rate);
    }
    outputGain = dbToGain (cascade.outputDb);
    mix = cascade.mix;
}

std::complex<double> EqualiserResponse::at (double frequencyHz) const noexcept
{
    const double omega = twoPi * frequencyHz / rate;
    std::complex<double> h (outputGain, 0.0);
    for (int k = 0; k < count; ++k)
        h *= sectionResponse (sections[k], omega);
    return (1.0 - mix) + mix * h;
}

std::complex<double> responseAt (int32_t productId, const float* values, double frequencyHz, double sampleRate,
                                 const float* bandGains, int curve) noexcept
{
    return EqualiserResponse (productId, values, sampleRate, bandGains, curve).at (frequencyHz);
}

// Willow Curve to Fader Row: one cascade on both channels, then the output gain.
void DynamicsEngine::runEqualiser (const float* p, float* left, float* right, int count) noexcept
{
    if (! (cachesEnabled && steady.unchanged (p, rowCount)))
    {
        equaliserCascade (productId, p, 0, nullptr, steady.cascade);
        for (int k = 0; k < steady.cascade.count; ++k)
        {
            const auto& b = steady.cascade.bands[k];
            designPair (2 * k, b.type, b.frequencyHz, b.q, b.gainDb);
        }
        steady.remember (p, rowCount);
    }

    const float outputGain = gain (0, steady.cascade.outputDb);
    const float mix = steady.cascade.mix;
    // Bands at 0 dB cost nothing.
    runActivePairs (
        sections, steady.cascade.count, count,
        [left, right] (int i, float& l, float& r)
        {
            l = left[i];
            r = right[i];
        },
        [left, right, outputGain, mix] (int i, float l, float r)
        {
            left[i] = mixed (left[i], l * outputGain, mix);
            right[i] = mixed (right[i], r * outputGain, mix);
        });
    reduction = 0.0f;
}

// Four bells whose gains follow the level in their own band of the dry input.
void DynamicsEngine::runTidalQuartet (const float* p, float* left, float* right, int count) noexcept
{
    if (! (cachesEnabled && steady.unchanged (p, rowCount)))
    {
        // The detectors listen where the bells sit, as wide as the bells.
        equaliserCascade (productId, p, 0, nullptr, steady.cascade);
        for (int k = 0; k < 4; ++k)
            designPair (24 + 2 * k, SectionType::BandPass, steady.cascade.bands[k].frequencyHz, steady.cascade.bands[k].q, 0.0);
        steady.remember (p, rowCount);
    }

    const FollowerRun detectors[4] { follower (0, bellAttackMs, bellReleaseMs, count), follower (1, bellAttackMs, bellReleaseMs, count),
                                     follower (2, bellAttackMs, bellReleaseMs, count), follower (3, bellAttackMs, bellReleaseMs, count) };
    // At or below the threshold a bell does nothing, and 18 dB over it the whole range applies.
    float quiet[4];
    for (int k = 0; k < 4; ++k)
        quiet[k] = belowLimit (k, p[6], count);
    const float full = aboveLimit (4, p[6] + dynamicSpanDb, count);

    // The bells' frequencies and widths stand for the run; their gains follow
    // the detectors, so each frame has designs of its own, made a row at a time
    // from the sine and cosine of the run.
    EqualiserCascade bells;
    equaliserCascade (productId, p, 1, nullptr, bells);
    double frequency[4], width[4], alpha[4], cosine[4];
    for (int k = 0; k < 4; ++k)
    {
        frequency[k] = BiquadSection::limitedFrequency (bells.bands[k].frequencyHz, sampleRate);
        width[k] = BiquadSection::limitedQ (bells.bands[k].q);
        const double w = twoPi * frequency[k] / sampleRate;
        cosine[k] = std::cos (w);
        alpha[k] = std::sin (w) / (2.0 * width[k]);
    }

    // With the wide registers the detectors run as one bank (`bank`), and the
    // bells as a wavefront (`cascade`) whose designs lie in the order its steps
    // take them; both null without them.
    const auto rows = [&] (QuadCascade* bank, QuadCascade* cascade)
    {
        const bool wide = bank != nullptr;
        // Rows of the four bands side by side: band k of frame i at [4i + k], or for
        // the wide wavefront at [4 (i + k) + k], the step that takes it.
        constexpr int rowValues = 4 * rowLength;
        constexpr int skewedValues = 4 * (rowLength + 3);
        float in[2 * rowLength], out[2 * rowLength];
        float detected[rowValues], decibels[rowValues];
        double gains[skewedValues], b0[skewedValues], b1[skewedValues], b2[skewedValues], a2[skewedValues];
        for (int start = 0; start < count; start += rowLength)
        {
            const int length = std::min (rowLength, count - start);
            const int values = 4 * length;
            float* const l = left + start;
            float* const r = right + start;
            const bool skewed = wide && length >= wavefrontFrames;
            const int skew = skewed ? 1 : 0;
            const int designed = 4 * (length + 3 * skew);
            const auto source = [l, r] (int i, float& a, float& b)
            {
                a = l[i];
                b = r[i];
            };
            const auto sink = [l, r, mix = bells.mix] (int i, float a, float b)
            {
                l[i] = mixed (l[i], a, mix);
                r[i] = mixed (r[i], b, mix);
            };

            // Each band's detector level for every frame of the row.
            if (wide)
            {
                for (int i = 0; i < length; ++i)
                    source (i, in[2 * i], in[2 * i + 1]);
#if defined(QOR_QUAD_CASCADE)
                runQuadBank (*bank, in, detected, length);
#endif
            }
            else
                runBank<4> (sections + 24, length, source,
                            [&detected] (int i, int k, float a, float b) { detected[4 * i + k] = std::max (std::fabs (a), std::fabs (b)); });

#if QOR_DYNAMICS_LANES
            // The four followers in the lanes of one register, each lane the
            // operations of FollowerRun::step.
            {
                const __m128 attack = _mm_setr_ps (detectors[0].coefficient (true), detectors[1].coefficient (true),
                                                   detectors[2].coefficient (true), detectors[3].coefficient (true));
                const __m128 release = _mm_setr_ps (detectors[0].coefficient (false), detectors[1].coefficient (false),
                                                    detectors[2].coefficient (false), detectors[3].coefficient (false));
                const __m128 floor = _mm_set1_ps (memoryFloor), sign = _mm_set1_ps (-0.0f);
                // Both glides are made and the step's one chosen after, so that the
                // choice does not wait in the chain from one state to the next.
                const auto glided = [&] (__m128 state, __m128 target)
                {
                    const __m128 rising = _mm_cmplt_ps (state, target);
                    const __m128 gap = _mm_sub_ps (target, state);
                    const __m128 up = _mm_sub_ps (state, _mm_mul_ps (attack, gap));
                    const __m128 down = _mm_sub_ps (state, _mm_mul_ps (release, gap));
                    return _mm_or_ps (_mm_and_ps (rising, up), _mm_andnot_ps (rising, down));
                };
                const auto small = [&] (__m128 state) { return _mm_cmplt_ps (_mm_andnot_ps (sign, state), floor); };
                // The row's states with the flush, into `states` (which may be `detected`).
                const auto flushedRow = [&] (__m128 state, float* states)
                {
                    for (int j = 0; j < values; j += 4)
                    {
                        state = glided (state, _mm_loadu_ps (detected + j));
                        state = _mm_andnot_ps (small (state), state);
                        _mm_storeu_ps (states + j, state);
                    }
                    return state;
                };
                const __m128 first = _mm_loadu_ps (envelope);
                __m128 state = first;
                if (length < wavefrontFrames)
                    state = flushedRow (first, detected);
                else
                {
                    // A longer row first without the flush, which would wait on every
                    // step, noting where it would have changed a state (anything below
                    // the floor but +0); where it would have, the row again with it.
                    __m128 changed = _mm_setzero_ps();
                    for (int j = 0; j < values; j += 4)
                    {
                        state = glided (state, _mm_loadu_ps (detected + j));
                        const __m128 positiveZero = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (state), _mm_setzero_si128()));
                        changed = _mm_or_ps (changed, _mm_andnot_ps (positiveZero, small (state)));
                        _mm_storeu_ps (decibels + j, state);
                    }
                    if (_mm_movemask_ps (changed) != 0)
                        state = flushedRow (first, decibels);
                    std::copy (decibels, decibels + values, detected);
                }
                _mm_storeu_ps (envelope, state);
            }
#else
            // The four followers side by side, their states held in registers.
            float state[4] { envelope[0], envelope[1], envelope[2], envelope[3] };
            const auto follow = [&] (int k, int j)
            {
                detectors[k].step (state[k], detected[j + k]);
                detected[j + k] = state[k];
            };
            for (int j = 0; j < values; j += 4)
            {
                follow (0, j);
                follow (1, j);
                follow (2, j);
                follow (3, j);
            }
            std::copy (state, state + 4, envelope);
#endif

            levels->levelDb (detected, decibels, values);
            if (skewed) // the steps before and after the row's frames design a flat bell
                std::fill (gains, gains + designed, 0.0);
#if QOR_DYNAMICS_LANES
            // A frame's four bands at once; std::max (x, 0) is maxps (0, x) and
            // std::min (x, 1) is minps (1, x), signed zeros and all.
            {
                const __m128 threshold = _mm_set1_ps (p[6]), span = _mm_set1_ps (dynamicSpanDb);
                const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), top = _mm_set1_ps (full);
                const __m128 bottom = _mm_loadu_ps (quiet), ranges = _mm_loadu_ps (p);
                for (int j = 0; j < values; j += 4)
                {
                    const __m128 level = _mm_loadu_ps (detected + j);
                    const __m128 over = _mm_div_ps (_mm_sub_ps (_mm_loadu_ps (decibels + j), threshold), span);
                    const __m128 between = _mm_min_ps (one, _mm_max_ps (zero, over));
                    const __m128 whole = _mm_cmple_ps (top, level);
                    const __m128 amount = _mm_andnot_ps (_mm_cmple_ps (level, bottom),
                                                         _mm_or_ps (_mm_and_ps (whole, one), _mm_andnot_ps (whole, between)));
                    const __m128 band = _mm_mul_ps (amount, ranges);
                    const __m128d low = _mm_cvtps_pd (band), high = _mm_cvtps_pd (_mm_movehl_ps (band, band));
                    if (skewed)
                    {
                        _mm_storel_pd (gains + j, low);
                        _mm_storeh_pd (gains + j + 5, low);
                        _mm_storel_pd (gains + j + 10, high);
                        _mm_storeh_pd (gains + j + 15, high);
                    }
                    else
                    {
                        _mm_storeu_pd (gains + j, low);
                        _mm_storeu_pd (gains + j + 2, high);
                    }
                }
            }
#else
            for (int j = 0; j < values; ++j)
            {
                const float between = std::min (std::max ((decibels[j] - p[6]) / dynamicSpanDb, 0.0f), 1.0f);
                const float amount = detected[j] <= quiet[j % 4] ? 0.0f : (detected[j] >= full ? 1.0f : between);
                gains[j + 4 * skew * (j % 4)] = amount * p[j % 4];
            }
#endif
            levels->peakDesigns (gains, designed, alpha, cosine, b0, b1, b2, a2);

            if (skewed)
            {
#if defined(QOR_QUAD_CASCADE)
                runMovingQuads (*cascade, b0, b1, b2, a2, in, out, length);
#endif
                for (int i = 0; i < length; ++i)
                    sink (i, out[2 * i], out[2 * i + 1]);
            }
            else
            {
#if defined(QOR_QUAD_CASCADE)
                if (wide)
                    storeQuadMemories (*cascade, 4, sections);
#endif
                runMovingCascade<4> (sections, { b0, b1, b2, a2 }, length, source, sink);
#if defined(QOR_QUAD_CASCADE)
                if (wide)
                    loadQuads (sections, 4, *cascade);
#endif
            }

            // The meters and the sections show the design of the row's last frame.
            for (int k = 0; k < 4; ++k)
            {
                const int last = 4 * (length - 1 + skew * k) + k;
                bandGain[k] = static_cast<float> (gains[last]);
                sections[2 * k].adoptDesign (SectionType::Peak, frequency[k], width[k], gains[last], sampleRate, b0[last], b1[last],
                                             b2[last], b1[last], a2[last]);
                sections[2 * k + 1].copyDesign (sections[2 * k]);
            }
        }
    };
#if defined(QOR_QUAD_CASCADE)
    if (count >= wavefrontFrames && quadCascadeAvailable())
    {
        QuadCascade bank, cascade;
        loadQuads (sections + 24, 4, bank);
        loadQuads (sections, 4, cascade);
        rows (&bank, &cascade);
        storeQuadMemories (bank, 4, sections + 24);
        storeQuadMemories (cascade, 4, sections);
    }
    else
#endif
        rows (nullptr, nullptr);
    float deepestCut = 0.0f;
    for (int k = 0; k < 4; ++k)
        deepestCut = std::max (deepestCut, -bandGain[k]);
    reduction = positive (deepestCut);
}

// Shelves on the mid and on the side signal, each with its own gains.
void DynamicsEngine::runPrismAxis (const float* p, float* left, float* right, int count) noexcept
{
    if (! (cachesEnabled && steady.unchanged (p, rowCount)))
    {
        // Sections 0 and 2 shape the mid, 1 and 3 the side.
        EqualiserCascade side;
        equaliserCascade (productId, p, 0, nullptr, steady.cascade);
        equaliserCascade (productId, p, 1, nullptr, side);
        for (int k = 0; k < 2; ++k)
        {
            const auto& m = steady.cascade.bands[k];
            const auto& s = side.bands[k];
            designSection (2 * k, m.type, m.frequencyHz, m.q, m.gainDb);
            designSection (2 * k + 1, s.type, s.frequencyHz, s.q, s.gainDb);
        }
        steady.remember (p, rowCount);
    }

    const float h = midSideScale;
    const float outputGain = gain (0, steady.cascade.outputDb);
    const float mix = steady.cascade.mix;
    const auto source = [left, right, h] (int i, float& mid, float& side)
    {
        mid = (left[i] + right[i]) * h;
        side = (left[i] - right[i]) * h;
    };
    const auto sink = [left, right, h, outputGain, mix] (int i, float mid, float side)
    {
        left[i] = mixed (left[i], (mid + side) * h * outputGain, mix);
        right[i] = mixed (right[i], (mid - side) * h * outputGain, mix);
    };
#if defined(QOR_QUAD_CASCADE)
    // Mid and side through both pairs fill one wide register; here that measured
    // faster than two narrow ones (for a plain pair of pairs it did not).
    if (count >= wavefrontFrames && quadCascadeAvailable())
        runCascadeByQuads (sections, 2, count, source, sink);
    else
#endif
        runCascade<2> (sections, count, source, sink);
    reduction = 0.0f;
}

} // namespace qorsuite
