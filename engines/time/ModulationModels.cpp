// Modulation and stereo: chorus voices, a through-zero flanger, a phaser, a
// rotary speaker, tremolo and pan, and mid-side width.
#include "engines/time/TimeFrame.h"

#include "engines/time/Lanes.h"
#include "engines/time/OnePole.h"
#include "engines/time/SwingReads.h"
#include "engines/time/TimeMath.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace space;

namespace
{
// The chorus voices sit at six equal phases of one oscillator; the flanger's
// right channel runs 0.03 of a cycle behind its left.
constexpr double voiceOffsets[6] { 0.0, 1.0 / 6.0, 2.0 / 6.0, 3.0 / 6.0, 4.0 / 6.0, 5.0 / 6.0 };
constexpr double flangerOffsets[2] { 0.0, 0.03 };

// Loops that recirculate without a filter are flushed like filter memories.
float flushed (float x) noexcept { return std::fabs (x) < flushThreshold ? 0.0f : x; }
} // namespace

template <size_t streams>
inline const double* TimeEngine::rateSines (float rateHz, const double (&offsets)[streams]) noexcept
{
    if (stale (rateKey, rateHz))
    {
        rateStep = rateHz / sampleRate;
        lfoSines.restart();
    }
    return lfoSines.next (lfoPhase, rateStep, offsets);
}

// 41: up to six voices reading the two input lines at swinging delays; even
// voices hear the left input, odd ones the right.
inline void TimeEngine::runChorus (float* in, float* wet, const float* p) noexcept
{
    const float depth = p[1], voices = p[2], width = p[3], delay = p[4];
    const double* wobble = rateSines (p[0], voiceOffsets);
    if (stale (voiceKey, voices, width))
    {
        voiceCount = static_cast<int> (std::round (voices));
        const double spread = std::min (1.0, static_cast<double> (width));
        for (int v = 0; v < 6; ++v)
        {
            const double pan = sineOfCycles (v / 6.0) * spread;
            voiceLeftGain[v] = static_cast<float> ((1.0 - pan) / voiceCount);
            voiceRightGain[v] = static_cast<float> ((1.0 + pan) / voiceCount);
        }
    }

    float left = 0.0f, right = 0.0f;
    for (int v = 0; v < voiceCount; ++v)
    {
        const float y = mainLines.read (v & 1, millisecondsToSamples (depth * wobble[v] + delay));
        left += voiceLeftGain[v] * y;
        right += voiceRightGain[v] * y;
    }
    mainLines.store (0, in[0]);
    mainLines.store (1, in[1]);
    mainLines.advance();

    wet[0] = left;
    wet[1] = right;
    widen (wet[0], wet[1], width);
}

// 42: the dry signal is held back by the latency, so the wet read can pass
// ahead of it and through zero relative delay. The wet taps never reach
// nearer than the latency less the deepest swing, so a run goes by pieces no
// longer than that, each stage over the whole piece: every read in a piece is
// of samples written before it, as frame by frame.
void TimeEngine::flangerFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float offset = p[0], depth = p[1], throughZero = p[3];
    if (stale (rateKey, p[4]))
    {
        rateStep = p[4] / sampleRate;
        lfoSines.restart();
    }
    const double shift = throughZero < 0.5f ? 11.0 : 0.0;
    const Swing taps { { flangerOffsets[0], flangerOffsets[1] }, offset, depth, shift, samplesPerMillisecond, static_cast<double> (latency) };
    const double nearest = ((static_cast<double> (offset) - depth) + shift) * samplesPerMillisecond + latency;
    const auto reach = static_cast<int32_t> (std::max (1.0, nearest));
    for (int start = 0; start < count;)
    {
        const int n = std::min ({ count - start, maxPiece, mainLines.framesToWrap(), tankLines.framesToWrap(),
                                  mainLines.pieceLimit (latencyTap), std::max (1, reach - 1) });
        start += flangerPiece (left + start, right + start, n, p, taps);
    }
}

inline int TimeEngine::flangerPiece (float* left, float* right, int n, const float* p, const Swing& taps) noexcept
{
    const float feedback = p[2], polarity = p[5], mix = p[6];
    float in[2][maxPiece], aligned[2][maxPiece], y[2][maxPiece], wet[2][maxPiece];
    for (int j = 0; j < n; ++j)
    {
        in[0][j] = std::isfinite (left[j]) ? left[j] : 0.0f;
        in[1][j] = std::isfinite (right[j]) ? right[j] : 0.0f;
    }
    // The oscillator's phases over the piece and the wet taps' reads.
    double phase[maxPiece];
    swungReads (tankLines, taps, rateStep, n, phase, y);

    for (int i = 0; i < 2; ++i)
    {
        mainLines.readPiece (i, latencyTap, n, aligned[i]);
        mainLines.storePiece (i, in[i], n);
        float* fed = tankLines.piece (i);
        for (int j = 0; j < n; ++j)
        {
            wet[i][j] = y[i][j] * polarity;
            fed[j] = flushed (y[i][j] * feedback + in[i][j]);
        }
        tankLines.pieceStored (i);
    }

    const float* input[2] { in[0], in[1] };
    const int clearedAt = mixPieceOf<false> (wet[0], wet[1], aligned[0], aligned[1], input, 1.0f, mix, left, right, n);
    const int done = clearedAt > 0 ? clearedAt : n;
    if (clearedAt > 0)
        lfoPhase = phase[done - 1];
    mainLines.advance (done);
    tankLines.advance (done);
    return done;
}

// 43: first-order all-pass stages around a feedback path, their corner swept
// in octaves around "Centre"; the right channel's sweep is offset by "Stereo phase".
// The coefficients follow the oscillator alone, so a piece of the run has
// them worked out first, step by step over the piece so each step vectorises;
// the stages then run with both channels side by side, the only chain left
// being the stages themselves.
void TimeEngine::phaserFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float rate = p[1], depth = p[2], feedback = p[3], centre = p[4], spread = p[5], mix = p[6];
    if (stale (stageKey, p[0]))
        stageCount = static_cast<int> (std::round (p[0]));
    if (stale (sweepKey, rate, depth, centre, spread))
        rateStep = rate / sampleRate;

    for (int start = 0; start < count; start += sweepBlock)
    {
        const int n = std::min (sweepBlock, count - start);
        sweepAhead (n, depth, centre, spread);
        float* l = left + start;
        float* r = right + start;
        switch (stageCount)
        {
            case 2: phaserStages<2> (l, r, n, feedback, mix); break;
            case 3: phaserStages<3> (l, r, n, feedback, mix); break;
            case 4: phaserStages<4> (l, r, n, feedback, mix); break;
            case 5: phaserStages<5> (l, r, n, feedback, mix); break;
            case 6: phaserStages<6> (l, r, n, feedback, mix); break;
            case 7: phaserStages<7> (l, r, n, feedback, mix); break;
            case 8: phaserStages<8> (l, r, n, feedback, mix); break;
            case 9: phaserStages<9> (l, r, n, feedback, mix); break;
            case 10: phaserStages<10> (l, r, n, feedback, mix); break;
            case 11: phaserStages<11> (l, r, n, feedback, mix); break;
            default: phaserStages<12> (l, r, n, feedback, mix); break;
        }
    }
}

// The oscillator's next n phases and each channel's all-pass coefficient at
// them, left and right side by side.
inline void TimeEngine::sweepAhead (int n, float depth, float centre, float spread) noexcept
{
    const double offset = static_cast<double> (spread) / 360.0; // the right channel's
    double cycles[2 * sweepBlock];
    double phase = lfoPhase;
    for (int i = 0; i < n; ++i)
    {
        phase = advancePhase (phase, rateStep);
        cycles[2 * i] = phase + 0 * offset;
        cycles[2 * i + 1] = phase + 1 * offset;
    }
    lfoPhase = phase;
    const int values = 2 * n;
    const double highest = 0.4 * sampleRate, twiceRate = 2.0 * sampleRate;
    double half[2 * sweepBlock];
    for (int j = 0; j < values; ++j)
        half[j] = std::min (highest, std::max (20.0, exp2Of (3.0 * depth * sineOfCycles (cycles[j])) * centre)) / twiceRate;
    // a = (1 - tan t) / (1 + tan t), t = pi f / sr, from the sine and cosine of t.
    for (int j = 0; j < values; ++j)
    {
        const double s = sineOfCycles (half[j]), co = cosineOfCycles (half[j]);
        sweepCoefficients[j] = static_cast<float> ((co - s) / (co + s));
    }
}

// Left and right in the first two lanes.
template <int stages>
void TimeEngine::phaserStages (float* left, float* right, int n, float feedback, float mix) noexcept
{
    Lanes state[stages];
    const auto load = [&] {
        for (int k = 0; k < stages; ++k)
            state[k] = Lanes { phaserState[0][k], phaserState[1][k], 0.0f, 0.0f };
    };
    load();
    Lanes back { phaserFeedback[0], phaserFeedback[1], 0.0f, 0.0f };
    const Lanes gain = lanes (feedback);
    for (int i = 0; i < n; ++i)
    {
        const float dry[2] { std::isfinite (left[i]) ? left[i] : 0.0f, std::isfinite (right[i]) ? right[i] : 0.0f };
        const Lanes a { sweepCoefficients[2 * i], sweepCoefficients[2 * i + 1], 0.0f, 0.0f };
        const Lanes minusA = -a;
        Lanes x = Lanes { dry[0], dry[1], 0.0f, 0.0f } + gain * back;
        for (int k = 0; k < stages; ++k)
        {
            const Lanes y = minusA * x + state[k];
            state[k] = flushedLanes (x + a * y);
            x = y;
        }
        back = flushedLanes (x);
        const float wet[2] { x[0], x[1] };
        if (! mixOut (dry, wet, mix, left[i], right[i]))
            continue;
        // The memories were cleared.
        load();
        back = lanes (0.0f);
    }
    for (int k = 0; k < stages; ++k)
    {
        phaserState[0][k] = state[k][0];
        phaserState[1][k] = state[k][1];
    }
    phaserFeedback[0] = back[0];
    phaserFeedback[1] = back[1];
}

// 44: a horn above the crossover and a drum below it, each read by two
// swinging taps (Doppler) and weighted by the rotation (tremolo), spinning up
// or down towards the chosen speed.
inline void TimeEngine::runRotor (float* in, float* wet, const float* p) noexcept
{
    const float fast = p[0], balance = p[2], mic = p[3], drive = p[5];
    if (stale (accelerationKey, p[1]))
        rotorGlide = 1.0 - std::exp (-1.0 / (p[1] * sampleRate));
    const double target = fast >= 0.5f ? 6.3 : 0.75;
    rotorSpeed += (target - rotorSpeed) * rotorGlide;
    lfoPhase = advancePhase (lfoPhase, rotorSpeed / sampleRate);
    drumPhase = advancePhase (drumPhase, 0.78 * rotorSpeed / sampleRate);

    const float x = tanhOf ((in[0] + in[1]) * 0.5f * drive) / drive;
    const float low = lowPass (filterState[0], x, cornerCoefficient (p[4]));
    const float high = x - low;

    const double hornSine = sineOfCycles (lfoPhase), hornOpposite = sineOfCycles (lfoPhase + 0.5);
    const double drumSine = sineOfCycles (drumPhase), drumOpposite = sineOfCycles (drumPhase + 0.5);
    const float h1 = mainLines.read (0, millisecondsToSamples (1.2 * mic * hornSine + 3.0));
    const float h2 = mainLines.read (0, millisecondsToSamples (1.2 * mic * hornOpposite + 3.0));
    const float d1 = mainLines.read (1, millisecondsToSamples (0.4 * mic * drumSine + 4.0));
    const float d2 = mainLines.read (1, millisecondsToSamples (0.4 * mic * drumOpposite + 4.0));
    mainLines.store (0, high);
    mainLines.store (1, low);
    mainLines.advance();

    const float horn = 2.0f * balance, drum = 2.0f * (1.0f - balance);
    wet[0] = static_cast<float> (1.0 + 0.25 * mic * drumSine) * d1 * drum + static_cast<float> (1.0 + 0.5 * mic * hornSine) * h1 * horn;
    wet[1] = static_cast<float> (1.0 + 0.5 * mic * hornOpposite) * h2 * horn + static_cast<float> (1.0 + 0.25 * mic * drumOpposite) * d2 * drum;
}

// 45: a gain swinging between 1 and 1 - depth; "Shape" adds the third and fifth
// harmonics towards a square. Pan mode puts the channels half a cycle apart.
inline void TimeEngine::runTremolo (float* in, float* wet, const float* p) noexcept
{
    const float shape = p[1], depth = p[2], phase = p[3], panMode = p[4];
    if (stale (rateKey, p[0]))
        rateStep = p[0] / sampleRate;
    lfoPhase = advancePhase (lfoPhase, rateStep);
    const double offset = panMode >= 0.5f ? 0.5 : phase / 360.0;
    const double norm = 1.0 + shape * 0.5333333333333333; // 1 + shape (1/3 + 1/5)

    // sin 3x and sin 5x from sin x by their exact identities.
    const auto level = [shape, norm] (double cycles) noexcept {
        const double s1 = sineOfCycles (cycles), s2 = s1 * s1;
        const double s3 = s1 * (3.0 - 4.0 * s2);
        const double s5 = s1 * (5.0 - s2 * (20.0 - 16.0 * s2));
        return ((s1 + shape * s3 / 3.0 + shape * s5 / 5.0) / norm + 1.0) * 0.5;
    };
    wet[0] = static_cast<float> (1.0 - level (lfoPhase) * depth) * in[0];
    wet[1] = static_cast<float> (1.0 - level (lfoPhase + offset) * depth) * in[1];
}

// 46: mid and side, the side's lows folded to mono, the side scaled, then the
// output level and a balance that only ever turns one side down.
inline void TimeEngine::runStereoWidth (float* in, float* wet, const float* p) noexcept
{
    const float width = p[0], bassMono = p[1], balance = p[3];
    const float side = (in[0] - in[1]) * 0.5f;
    const float mid = (in[0] + in[1]) * 0.5f;
    const float low = lowPass (filterState[0], side, cornerCoefficient (p[2]));
    const float shaped = (side - low * bassMono) * width;
    if (stale (outputKey, p[4]))
        outputGain = static_cast<float> (std::pow (10.0, 0.05 * p[4]));

    wet[0] = (mid + shaped) * outputGain;
    wet[1] = (mid - shaped) * outputGain;
    if (balance > 0.0f)
        wet[0] *= 1.0f - balance;
    else if (balance < 0.0f)
        wet[1] *= 1.0f + balance;
}

TimeEngine::FramesStep TimeEngine::modulationFramesFor (int32_t id) noexcept
{
    switch (id)
    {
        case 41: return &TimeEngine::frames<&TimeEngine::runChorus>;
        case 42: return &TimeEngine::flangerFrames;
        case 43: return &TimeEngine::phaserFrames;
        case 44: return &TimeEngine::frames<&TimeEngine::runRotor>;
        case 45: return &TimeEngine::frames<&TimeEngine::runTremolo>;
        case 46: return &TimeEngine::frames<&TimeEngine::runStereoWidth>;
        default: return nullptr;
    }
}

} // namespace qorsuite
