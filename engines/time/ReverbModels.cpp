// Reverbs: a shared front end (predelay, damping, slow oscillator), a network
// per product, and the width stage; the frame applies the mix.
#include "engines/time/TimeFrame.h"

#include "engines/time/AllPass.h"
#include "engines/time/HallReads.h"
#include "engines/time/Lanes.h"
#include "engines/time/OnePole.h"
#include "engines/time/TimeMath.h"

namespace qorsuite
{

using namespace space;

namespace
{
// Early reflection gains, 0.24 - 0.025 j.
constexpr float earlyGain[6] { 0.24f, 0.215f, 0.19f, 0.165f, 0.14f, 0.115f };

// Where the slow oscillator is read: the plate's two tanks a quarter cycle
// apart, the hall's eight combs 0.137 of a cycle apart.
constexpr double plateOffsets[2] { 0.0, 0.25 };
// Each comb's phase offset is 0.137 cycles after the last, so the eighth sits at 0.959: all eight
// stay distinct within one cycle, and no two combs swing together.
constexpr double hallOffsets[8] { 0.0, 0.137, 0.137 * 2, 0.137 * 3, 0.137 * 4, 0.137 * 5, 0.137 * 6, 0.137 * 7 };
} // namespace

// Runs once per frame for the per-frame reverbs. It fills pre with the predelayed input, stores
// this frame's input, advances mainLines, and returns the damping coefficient, which is derived
// again only when the corner changes.
inline float TimeEngine::reverbFrontEnd (const float* in, float* pre, float predelayMs, float dampingHz) noexcept
{
    // Below 0.001 ms there is no predelay: the input passes straight through, but it is still
    // stored below, so the early taps of runRoom keep their history.
    if (predelayMs < 0.001)
    {
        pre[0] = in[0];
        pre[1] = in[1];
    }
    else
    {
        // The tap is worked out again only when the predelay value changes; otherwise the cached
        // predelayTap is reused.
        if (stale (predelayKey, predelayMs))
            predelayTap = mainLines.tapFor (millisecondsToSamples (predelayMs));
        pre[0] = mainLines.read (0, predelayTap);
        pre[1] = mainLines.read (1, predelayTap);
    }
    // The store comes after the read here, unlike runRoom's early taps, which read after it and
    // land one sample early.
    mainLines.store (0, in[0]);
    mainLines.store (1, in[1]);
    mainLines.advance();

    // For example, 1000 Hz at 48 kHz gives c = 1 - exp(-0.1309), about 0.123. Corners above 0.45
    // of the sample rate are held there.
    if (stale (dampingKey, dampingHz))
        dampingCoefficient = onePoleCoefficient (dampingHz, sampleRate);
    return dampingCoefficient;
}

inline void TimeEngine::deriveNetwork (int lines, double baseMs, double stepMs, float size, float decaySeconds) noexcept
{
    for (int k = 0; k < lines; ++k)
    {
        const double delay = millisecondsToSamples ((stepMs * k + baseMs) * size);
        tankDelays[k] = delay;
        tankTaps[k] = tankLines.tapFor (delay);
        decayGains[k] = decayGain (delay, decaySeconds, sampleRate);
    }
}

// Both input diffusers run, then diffuserLines advances. The callers must therefore not advance it
// again in the same frame. Each tank line is then read through its own damping low pass, and the
// sum feeds the callers' reflection.
template <int lines>
float TimeEngine::networkReads (const float* pre, float* diffused, float* outputs, float diffusion, float damping) noexcept
{
    diffused[0] = allPass (diffuserLines, 0, fixedTaps[0], diffusion, pre[0]);
    diffused[1] = allPass (diffuserLines, 1, fixedTaps[1], diffusion, pre[1]);
    diffuserLines.advance();
    float sum = 0.0f;
    for (int k = 0; k < lines; ++k)
    {
        // filterState[k] carries line k's damping memory from frame to frame.
        outputs[k] = lowPass (filterState[k], tankLines.read (k, tankTaps[k]), damping);
        sum += outputs[k];
    }
    return sum;
}

// 31: eight lines mixed by a Householder reflection.
inline void TimeEngine::runChamber (float* in, float* wet, const float* p) noexcept
{
    const float size = p[0], decay = p[1], diffusion = p[4], width = p[5];
    float pre[2];
    const float damping = reverbFrontEnd (in, pre, p[2], p[3]);
    // networkKey is also the key checked by the room, shimmer, hall and spring, each with its own
    // delays for the values it holds.
    if (stale (networkKey, size, decay))
        deriveNetwork (8, 23.0, 9.71, size, decay);

    float diffused[2], v[8];
    // Scaling the sum by 0.25 = 2 / 8 and subtracting it from every line is the Householder
    // reflection I - (2/N) * ones for N = 8.
    const float reflection = networkReads<8> (pre, diffused, v, diffusion, damping) * 0.25f;
    for (int k = 0; k < 8; ++k)
        tankLines.store (k, decayGains[k] * (v[k] - reflection) + 0.3f * diffused[k & 1]);
    tankLines.advance();

    // Even lines go to the left output and odd lines to the right.
    wet[0] = 0.4f * (v[0] + v[2] + v[4] + v[6]);
    wet[1] = 0.4f * (v[1] + v[3] + v[5] + v[7]);
    widen (wet[0], wet[1], width);
}

// 34: six image taps ahead of a four-line network, blended by "Early / Late".
inline void TimeEngine::runRoom (float* in, float* wet, const float* p) noexcept
{
    const float size = p[0], earlyLate = p[1], decay = p[3], predelay = p[4], width = p[5];
    float pre[2];
    const float damping = reverbFrontEnd (in, pre, predelay, p[2]);
    if (stale (networkKey, size, decay))
        deriveNetwork (4, 11.0, 6.83, size, decay);

    float diffused[2], v[4];
    // The room fixes the diffusion at 0.65. Its reflection uses 0.5 = 2 / 4 for four lines.
    const float reflection = networkReads<4> (pre, diffused, v, 0.65f, damping) * 0.5f;
    for (int k = 0; k < 4; ++k)
        tankLines.store (k, decayGains[k] * (v[k] - reflection) + 0.3f * diffused[k & 1]);
    tankLines.advance();
    const float lateLeft = 0.4f * (v[0] + v[2]);
    const float lateRight = 0.4f * (v[1] + v[3]);

    // Read after this sample's write, so each tap lands one sample early.
    if (stale (earlyKey, size, predelay))
        for (int j = 0; j < 6; ++j)
        {
            // Each early tap pair is (4.7 j + 3.1) * size and 1.7 ms later, plus the predelay,
            // which is not scaled by size. For example, j = 5 at size 1 and no predelay gives 26.6
            // ms and 28.3 ms.
            earlyTaps[2 * j] = mainLines.tapFor (millisecondsToSamples ((4.7 * j + 3.1) * size + predelay));
            earlyTaps[2 * j + 1] = mainLines.tapFor (millisecondsToSamples ((4.7 * j + 4.8) * size + predelay));
        }
    float earlyLeft = 0.0f, earlyRight = 0.0f;
    for (int j = 0; j < 6; ++j)
    {
        // The left tap reads channel j & 1 and the right tap the other one, so odd taps cross
        // sides. Gains fall by 0.025 per tap.
        earlyLeft += earlyGain[j] * mainLines.read (j & 1, earlyTaps[2 * j]);
        earlyRight += earlyGain[j] * mainLines.read ((j & 1) ^ 1, earlyTaps[2 * j + 1]);
    }

    // A linear blend: "Early / Late" 0 gives only the image taps, 1 only the network.
    wet[0] = earlyLeft * (1.0f - earlyLate) + lateLeft * earlyLate;
    wet[1] = earlyRight * (1.0f - earlyLate) + lateRight * earlyLate;
    widen (wet[0], wet[1], width);
}

// 40: the eight-line network with a two-tap pitch shifter fed back into it.
inline void TimeEngine::runShimmer (float* in, float* wet, const float* p) noexcept
{
    const float shift = p[0], decay = p[1], shimmer = p[2], size = p[4], width = p[5];
    float pre[2];
    // A zero predelay makes the front end pass the input straight through.
    const float damping = reverbFrontEnd (in, pre, 0.0f, p[3]);
    if (stale (networkKey, size, decay))
        deriveNetwork (8, 23.0, 9.71, size, decay);

    float diffused[2], v[8];
    const float sum = networkReads<8> (pre, diffused, v, 0.65f, damping);

    // The shifter uses a 60 ms window. For +12 semitones at 48 kHz, shifterStep = (1 - 2) / 2880,
    // so the phase falls one window for every 2880 samples.
    const double window = 0.06 * sampleRate;
    if (stale (shiftKey, shift))
        shifterStep = (1.0 - std::pow (2.0, shift / 12.0)) / window;
    const double phase = pitchPhase[0] = advancePhase (pitchPhase[0], shifterStep);
    const double base = 0.002 * sampleRate;
    // The raised cosine is 0 at phase 0 and 1 at phase 0.5. Tap a, at the window's edge when the
    // phase is near 0, is then silent, and tap b, half a cycle away, carries the sound.
    const auto fade = static_cast<float> (0.5 - 0.5 * cosineOfCycles (phase));
    const float a = pitchLines.read (0, phase * window + base);
    const float b = pitchLines.read (0, wrapPhase (phase + 0.5) * window + base);
    const float shimmerSample = shimmer * (b * (1.0f - fade) + a * fade);
    // The shifter is fed the mean of the eight damped lines.
    pitchLines.store (0, sum * 0.125f);
    pitchLines.advance();

    const float reflection = sum * 0.25f;
    // As shimmer rises, the reflected network signal is scaled down by kept. At shimmer 1, only
    // the pitched sound and the diffused input go back into the lines.
    const float kept = 1.0f - shimmer;
    for (int k = 0; k < 8; ++k)
    {
        // The pitched sample enters with alternating sign, negative on even lines and positive on
        // odd ones.
        const float pitched = (k & 1) != 0 ? shimmerSample : -shimmerSample;
        tankLines.store (k, decayGains[k] * ((v[k] - reflection) * kept + pitched) + 0.3f * diffused[k & 1]);
    }
    tankLines.advance();

    wet[0] = 0.4f * (v[0] + v[2] + v[4] + v[6]);
    wet[1] = 0.4f * (v[1] + v[3] + v[5] + v[7]);
    widen (wet[0], wet[1], width);
}

// 32: two tanks, each feeding the other through an all-pass, read with a slow wobble.
// A run goes by pieces, each stage over the whole piece: the tanks feed back
// no sooner than their shortest read.
void TimeEngine::plateFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float decay = p[0], predelayMs = p[2], modulation = p[4];
    const bool predelayed = ! (predelayMs < 0.001);
    if (predelayed && stale (predelayKey, predelayMs))
        predelayTap = mainLines.tapFor (millisecondsToSamples (predelayMs));
    const float damping = cornerCoefficient (p[3]);
    if (stale (decayKey, decay))
    {
        // Each tank's decay gain is worked from its read delay plus 0.029 of a second. For tank 0
        // at 48 kHz that is 0.108 * 48000 = 5184 samples.
        decayGains[0] = decayGain (0.079 * sampleRate + 0.029 * sampleRate, decay, sampleRate);
        decayGains[1] = decayGain (0.093 * sampleRate + 0.029 * sampleRate, decay, sampleRate);
    }
    // The wobbling reads stay at least this many samples back.
    const double depth = modulation * 0.6 * samplesPerMillisecond;
    // The nearest point the wobbling read of tank 0 can reach, at least 1. For example, with
    // samplesPerMillisecond at 48 and modulation 1, depth is 28.8 samples and nearest is 3792 -
    // 28.8, truncated to 3763.
    const auto nearest = static_cast<int32_t> (std::max (1.0, 0.079 * sampleRate - std::fabs (depth)));
    for (int start = 0; start < count;)
    {
        // A piece stops before any line wraps and before any read could reach frames written in
        // the same piece. Tank 0's output tap uses the written limit because it is read after tank
        // 0 is stored.
        int n = std::min ({ count - start, maxPiece, mainLines.framesToWrap(), tankLines.framesToWrap(), diffuserLines.framesToWrap(),
                            std::max (1, nearest - 1), tankLines.pieceLimit (outputTaps[0]), tankLines.writtenPieceLimit (outputTaps[1]) });
        if (predelayed)
            n = std::min (n, mainLines.pieceLimit (predelayTap));
        for (int j = 0; j < 6; ++j)
            n = std::min (n, diffuserLines.pieceLimit (fixedTaps[j]));
        // platePiece may return fewer than n frames after a clearing. The loop then resumes at the
        // first frame not done.
        start += platePiece (left + start, right + start, n, p, predelayed, damping, depth);
    }
}

inline int TimeEngine::platePiece (float* left, float* right, int n, const float* p, bool predelayed, float damping, double depth) noexcept
{
    const float diffusion = p[1], width = p[5], mix = p[6];
    float in[2][maxPiece], diffused[2][maxPiece];
    for (int j = 0; j < n; ++j)
    {
        // Non-finite input samples play as 0.
        in[0][j] = std::isfinite (left[j]) ? left[j] : 0.0f;
        in[1][j] = std::isfinite (right[j]) ? right[j] : 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        // The predelay read comes before this piece's input is stored. pieceLimit keeps the read
        // out of the frames being stored.
        if (predelayed)
            mainLines.readPiece (c, predelayTap, n, diffused[c]);
        else
            std::copy (in[c], in[c] + n, diffused[c]);
        mainLines.storePiece (c, in[c], n);
        allPassPiece (diffuserLines, 2 * c, fixedTaps[2 * c], diffusion, diffused[c], n);
        allPassPiece (diffuserLines, 2 * c + 1, fixedTaps[2 * c + 1], diffusion, diffused[c], n);
    }

    // The oscillator as it stood, in case an overflow sends the piece back.
    const double phaseBefore = lfoPhase;
    const SineAhead sinesBefore = lfoSines;
    float a[2][maxPiece];
    for (int j = 0; j < n; ++j)
    {
        // next() advances lfoPhase. It gives the wobble at offsets 0 and 0.25: tank 0 reads near
        // 79 ms and tank 1 near 93 ms.
        const double* wobble = lfoSines.next (lfoPhase, reverbLfoStep, plateOffsets);
        a[0][j] = tankLines.readInPiece (0, tankLines.tapFor (0.079 * sampleRate + wobble[0] * depth), j);
        a[1][j] = tankLines.readInPiece (1, tankLines.tapFor (0.093 * sampleRate + wobble[1] * depth), j);
    }
    // Damping runs on copies, which are committed only when the piece is not cleared.
    float memory[2] { filterState[0], filterState[1] };
    for (int j = 0; j < n; ++j)
    {
        a[0][j] = lowPass (memory[0], a[0][j], damping);
        a[1][j] = lowPass (memory[1], a[1][j], damping);
    }

    // Tank 0 is written before its cross-tap is read, tank 1 after.
    float y[2][maxPiece], cross[2][maxPiece];
    for (int c = 0; c < 2; ++c)
    {
        const float gain = decayGains[c];
        for (int j = 0; j < n; ++j)
            y[c][j] = gain * a[1 - c][j] + 0.5f * diffused[c][j];
        allPassPiece (diffuserLines, 4 + c, fixedTaps[4 + c], diffusion, y[c], n);
    }
    // This order matches the limits taken in plateFrames: tank 1's output tap is read before tank
    // 1 is stored, and tank 0's after tank 0 is stored.
    tankLines.storePiece (0, y[0], n);
    tankLines.readPiece (1, outputTaps[0], n, cross[0]);
    tankLines.readWrittenPiece (0, outputTaps[1], n, cross[1]);
    tankLines.storePiece (1, y[1], n);

    // Each side's wet signal is its own damped read plus 0.3 of the cross tap.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < n; ++j)
            cross[c][j] = a[c][j] + 0.3f * cross[c][j];
    const int clearedAt = mixPiece (cross[0], cross[1], in[0], in[1], width, mix, left, right, n);
    const bool cleared = clearedAt > 0;
    const int done = cleared ? clearedAt : n;
    // The oscillator is rewound and stepped forward done frames, so the next piece resumes its
    // wobble right after the clearing frame.
    if (cleared)
    {
        // The frames after the clearing one go again from the cleared memories.
        lfoPhase = phaseBefore;
        lfoSines = sinesBefore;
        for (int k = 0; k < done; ++k)
            lfoSines.next (lfoPhase, reverbLfoStep, plateOffsets);
    }
    else
    {
        filterState[0] = memory[0];
        filterState[1] = memory[1];
    }
    // Only the frames done are consumed. Any others in the piece run again from the caller's loop.
    mainLines.advance (done);
    tankLines.advance (done);
    diffuserLines.advance (done);
    return done;
}

// 33: three waveguides, each closed through a tanh and four dispersing all-passes.
// A run goes by pieces, each stage over the whole piece: nothing in a
// waveguide feeds back sooner than its shortest all-pass, so the stages
// vectorise and only the damping memories go sample by sample.
void TimeEngine::springFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float tension = p[0], decay = p[1];
    const float damping = cornerCoefficient (p[2]);
    // Tension shortens the waveguides: stretch runs from 1.35 at tension 0 to 0.65 at tension 1.
    // Waveguide k is (31 + 13k) * stretch ms, for example 57 * 0.65 = 37.05 ms for k = 2 at full
    // tension.
    if (stale (networkKey, tension, decay))
    {
        const double stretch = 1.35 - 0.7 * tension;
        for (int k = 0; k < 3; ++k)
        {
            const double delay = millisecondsToSamples ((13.0 * k + 31.0) * stretch);
            tankTaps[k] = tankLines.tapFor (delay);
            decayGains[k] = decayGain (delay, decay, sampleRate);
        }
    }
    for (int start = 0; start < count;)
    {
        // A piece stops before any line wraps and before any waveguide's read or any of the twelve
        // all-passes could reach frames stored in the same piece.
        int n = std::min ({ count - start, maxPiece, mainLines.framesToWrap(), tankLines.framesToWrap(), diffuserLines.framesToWrap() });
        for (int k = 0; k < 3; ++k)
            n = std::min (n, tankLines.pieceLimit (tankTaps[k]));
        for (int j = 0; j < 12; ++j)
            n = std::min (n, diffuserLines.pieceLimit (fixedTaps[j]));
        start += springPiece (left + start, right + start, n, p, damping);
    }
}

// Returns the frames done: all n, or up to the one whose overflow cleared the memories.
inline int TimeEngine::springPiece (float* left, float* right, int n, const float* p, float damping) noexcept
{
    const float dispersion = p[3], drive = p[4], width = p[5], mix = p[6];
    float in[2][maxPiece], excitation[maxPiece];
    for (int j = 0; j < n; ++j)
    {
        in[0][j] = std::isfinite (left[j]) ? left[j] : 0.0f;
        in[1][j] = std::isfinite (right[j]) ? right[j] : 0.0f;
        // Both waveguides share one mono excitation, 0.3 of the sum of left and right.
        excitation[j] = (in[0][j] + in[1][j]) * 0.3f;
    }
    mainLines.storePiece (0, in[0], n);
    mainLines.storePiece (1, in[1], n);

    float y[3][maxPiece], x[3][maxPiece];
    // All three waveguides are read before any store of this piece.
    for (int k = 0; k < 3; ++k)
        tankLines.readPiece (k, tankTaps[k], n, y[k]);
    // The three damping memories side by side.
    Lanes memory { filterState[0], filterState[1], filterState[2], 0.0f };
    const Lanes c = lanes (damping);
    for (int j = 0; j < n; ++j)
    {
        // One vector step damps all three waveguides. The fourth lane stays 0.
        memory = flushedLanes ((Lanes { y[0][j], y[1][j], y[2][j], 0.0f } - memory) * c + memory);
        for (int k = 0; k < 3; ++k)
            x[k][j] = memory[k];
    }
    for (int k = 0; k < 3; ++k)
    {
        const float gain = decayGains[k];
        for (int j = 0; j < n; ++j)
            x[k][j] = tanhOf ((excitation[j] + x[k][j] * gain) * drive) / drive;
    }
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 3; ++k)
            allPassPiece (diffuserLines, 4 * k + j, fixedTaps[4 * k + j], dispersion, x[k], n);
    for (int k = 0; k < 3; ++k)
        tankLines.storePiece (k, x[k], n);

    float wet[2][maxPiece];
    for (int j = 0; j < n; ++j)
    {
        // Each side takes waveguide 2 and its own waveguide at 0.5, less 0.25 of the other side's.
        // These are the reads taken before this piece's stores.
        wet[0][j] = 0.5f * y[0][j] - 0.25f * y[1][j] + 0.5f * y[2][j];
        wet[1][j] = -0.25f * y[0][j] + 0.5f * y[1][j] + 0.5f * y[2][j];
    }
    const int clearedAt = mixPiece (wet[0], wet[1], in[0], in[1], width, mix, left, right, n);
    const int done = clearedAt > 0 ? clearedAt : n;
    // The damping memories are committed only when no frame was cleared.
    if (clearedAt == 0)
        for (int k = 0; k < 3; ++k)
            filterState[k] = memory[k];
    mainLines.advance (done);
    tankLines.advance (done);
    diffuserLines.advance (done);
    return done;
}

// 35: eight combs read with spread phases of one slow oscillator, then output all-passes.
// A run goes by pieces, each stage over the whole piece: no comb comes back
// sooner than its shortest swing.
void TimeEngine::hallFrames (float* left, float* right, int count, const float* parameters) noexcept
{
    const float* p = acceptControls (parameters);
    const float size = p[0], decay = p[1], modulation = p[2], predelayMs = p[5];
    const bool predelayed = ! (predelayMs < 0.001);
    if (predelayed && stale (predelayKey, predelayMs))
        predelayTap = mainLines.tapFor (millisecondsToSamples (predelayMs));
    const float damping = cornerCoefficient (p[4]);
    if (stale (networkKey, size, decay))
        deriveNetwork (8, 41.0, 7.91, size, decay);
    const double depth = modulation * 0.7 * samplesPerMillisecond;
    // The shortest comb delay less the swing depth, at least 1. Pieces stay below it, so no comb
    // read reaches frames written in the same piece.
    const auto nearest = static_cast<int32_t> (std::max (1.0, *std::min_element (tankDelays, tankDelays + 8) - std::fabs (depth)));
    for (int start = 0; start < count;)
    {
        int n = std::min ({ count - start, maxPiece, mainLines.framesToWrap(), tankLines.framesToWrap(), diffuserLines.framesToWrap(),
                            std::max (1, nearest - 1) });
        if (predelayed)
            n = std::min (n, mainLines.pieceLimit (predelayTap));
        for (int j = 0; j < 4; ++j)
            n = std::min (n, diffuserLines.pieceLimit (fixedTaps[j]));
        start += hallPiece (left + start, right + start, n, p, predelayed, damping, depth);
    }
}

inline int TimeEngine::hallPiece (float* left, float* right, int n, const float* p, bool predelayed, float damping, double depth) noexcept
{
    const float width = p[3], mix = p[6];
    float in[2][maxPiece], pre[2][maxPiece];
    for (int j = 0; j < n; ++j)
    {
        in[0][j] = std::isfinite (left[j]) ? left[j] : 0.0f;
        in[1][j] = std::isfinite (right[j]) ? right[j] : 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        if (predelayed)
            mainLines.readPiece (c, predelayTap, n, pre[c]);
        else
            std::copy (in[c], in[c] + n, pre[c]);
        mainLines.storePiece (c, in[c], n);
    }

    // The oscillator's phases over the piece; its sines worked out ahead frame
    // by frame are dropped, to be worked out again (the same) when next asked for.
    double phase[maxPiece];
    // All phases of the piece are stepped here. lfoSines is restarted because its ahead values no
    // longer match lfoPhase.
    for (int j = 0; j < n; ++j)
    {
        lfoPhase = advancePhase (lfoPhase, reverbLfoStep);
        phase[j] = lfoPhase;
    }
    lfoSines.restart();

    float y[8][maxPiece], damped[8][maxPiece];
    // The eight damping memories side by side.
    Lanes memory[2] { { filterState[0], filterState[1], filterState[2], filterState[3] },
                      { filterState[4], filterState[5], filterState[6], filterState[7] } };
#if defined(QOR_TIME_AVX2)
    if (wideLanes)
    {
        // The wide reads take whole groups of eight frames; the extra ones are not read.
        for (int j = n; j < ((n + 7) & ~7); ++j)
            phase[j] = phase[n - 1];
        float memories[8];
        std::copy (filterState, filterState + 8, memories);
        hallReadsWide (tankLines, tankDelays, hallOffsets, depth, phase, n, damping, memories, y, damped);
        for (int k = 0; k < 8; ++k)
            memory[k / 4][k % 4] = memories[k];
    }
    else
#endif
    {
        for (int k = 0; k < 8; ++k)
        {
            double position[maxPiece];
            for (int j = 0; j < n; ++j)
                position[j] = tankDelays[k] + sineOfCycles (hallOffsets[k] + phase[j]) * depth;
            int32_t whole[maxPiece];
            float fraction[maxPiece];
            // Positions are split into whole taps and fractions for interpolated reads.
            tankLines.tapsFor (position, n, whole, fraction);
            tankLines.readPiece (k, whole, fraction, n, y[k]);
        }
        const Lanes c = lanes (damping);
        // Eight combs are damped as two vectors of four.
        for (int j = 0; j < n; ++j)
            for (int h = 0; h < 2; ++h)
            {
                const Lanes x { y[4 * h][j], y[4 * h + 1][j], y[4 * h + 2][j], y[4 * h + 3][j] };
                memory[h] = flushedLanes ((x - memory[h]) * c + memory[h]);
                for (int l = 0; l < 4; ++l)
                    damped[4 * h + l][j] = memory[h][l];
            }
    }
    for (int k = 0; k < 8; ++k)
    {
        // Each comb's input is written straight into the line's piece. pieceStored then commits
        // it.
        float* stored = tankLines.piece (k);
        const float gain = decayGains[k];
        const float* feed = pre[k & 1];
        for (int j = 0; j < n; ++j)
            stored[j] = damped[k][j] * gain + 0.22f * feed[j];
        tankLines.pieceStored (k);
    }

    float wet[2][maxPiece];
    for (int side = 0; side < 2; ++side)
    {
        for (int j = 0; j < n; ++j)
            wet[side][j] = 0.0f + 0.35f * y[side][j] + 0.35f * y[side + 2][j] + 0.35f * y[side + 4][j] + 0.35f * y[side + 6][j];
        allPassPiece (diffuserLines, 2 * side, fixedTaps[2 * side], 0.65f, wet[side], n);
        allPassPiece (diffuserLines, 2 * side + 1, fixedTaps[2 * side + 1], 0.55f, wet[side], n);
    }

    const int clearedAt = mixPiece (wet[0], wet[1], in[0], in[1], width, mix, left, right, n);
    const int done = clearedAt > 0 ? clearedAt : n;
    // After a clearing, the oscillator goes back to the last frame done, so the next piece steps
    // on from there. The damping memories are not committed.
    if (clearedAt > 0)
        lfoPhase = phase[done - 1];
    else
        for (int k = 0; k < 8; ++k)
            filterState[k] = memory[k / 4][k % 4];
    mainLines.advance (done);
    tankLines.advance (done);
    diffuserLines.advance (done);
    return done;
}

} // namespace qorsuite

namespace qorsuite
{

// Maps a model id to its run. Chamber, room and shimmer run through the frames template with their
// per-frame functions. Plate, spring and hall use their own piece loops. Any other id gives
// nullptr.
TimeEngine::FramesStep TimeEngine::reverbFramesFor (int32_t id) noexcept
{
    switch (id)
    {
        case 31: return &TimeEngine::frames<&TimeEngine::runChamber>;
        case 32: return &TimeEngine::plateFrames;
        case 33: return &TimeEngine::springFrames;
        case 34: return &TimeEngine::frames<&TimeEngine::runRoom>;
        case 35: return &TimeEngine::hallFrames;
        case 40: return &TimeEngine::frames<&TimeEngine::runShimmer>;
        default: return nullptr;
    }
}

} // namespace qorsuite
