#pragma once

#include "core/Catalog.h"
#include "engines/Engine.h"
#include "engines/time/DelayLine.h"
#include "engines/time/ParameterKey.h"
#include "engines/time/SineAhead.h"

#include <cstddef>
#include <cstdint>

namespace qorsuite
{
namespace space
{
struct Swing;
}

// One object for every time product (reverbs, echoes, modulation, stereo and
// pitch effects); the product ID picks the model per sample.
class TimeEngine
{
public:
    static constexpr Operations operations = [] {
        Operations o;
        o.latency = true;
        o.frames = true;
        return o;
    }();

    static constexpr int mainLineCount = 2;
    static constexpr int pitchLineCount = 2;
    static constexpr int tankLineCount = 8;
    static constexpr int diffuserLineCount = 12;
    static constexpr int hilbertLength = 129;

    enum class Pool { main, pitch, tank, diffuser };

    explicit TimeEngine (int32_t productId) noexcept;

    void prepare (double sampleRate, int maximumBlockSize);

    void processSample (float& left, float& right, const float* parameters) noexcept
    {
        if (running)
            (this->*framesStep) (&left, &right, 1, parameters);
    }

    // Frames whose controls keep their bits throughout: the same bits as
    // processSample frame by frame, with the controls taken in once. Without
    // caches the run goes frame by frame, so everything is derived every sample.
    void processFrames (float* left, float* right, int count, const float* parameters) noexcept
    {
        if (! running)
            return;
        if (cachesEnabled)
            (this->*framesStep) (left, right, count, parameters);
        else
            for (int i = 0; i < count; ++i)
                (this->*framesStep) (left + i, right + i, 1, parameters);
    }

    int latencySamples() const noexcept { return latency; }

    // With caching off every value derived from the controls is derived again
    // on every sample; the output must not change by a single bit.
    void setCachesEnabled (bool enabled) noexcept;
    // Where the build and the processor have AVX2 the hall's tank reads, the
    // tape echo's heads and loop and the flanger's wet taps run in wider
    // registers (the default there); both ways give the same bits. False
    // when asked for wide lanes that are not available.
    bool setWideLanes (bool enabled) noexcept;

    // The length a line of a pool has at a rate (already clamped).
    static int32_t lineLengthFor (Pool pool, double sampleRate) noexcept;
    // How many lines of a pool a product works on; the others stay empty.
    static int linesUsedBy (int32_t productId, Pool pool) noexcept;

    // Read-only views for tests and benchmarks.
    int32_t product() const noexcept { return productId; }
    int parameters() const noexcept { return parameterCount; }
    double rate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared; }
    int32_t lineLength (Pool pool, int index) const noexcept;
    size_t poolBytes() const noexcept;
    float hilbertCoefficient (int j) const noexcept { return hilbertTaps[j]; }
    // True when every line and memory holds finite values.
    bool signalStateIsFinite() const noexcept;

private:
    static constexpr int maxRows = ProductDescriptor::maxRows;

    // A run of whole sample frames of one product with the same controls:
    // controls, input, model, mix.
    using FramesStep = void (TimeEngine::*) (float* left, float* right, int count, const float* parameters) noexcept;
    using ModelStep = void (TimeEngine::*) (float* dry, float* wet, const float* p) noexcept;
    template <ModelStep model>
    void frames (float* left, float* right, int count, const float* parameters) noexcept;
    static FramesStep framesFor (int32_t productId) noexcept;
    static FramesStep reverbFramesFor (int32_t productId) noexcept;
    static FramesStep echoFramesFor (int32_t productId) noexcept;
    static FramesStep modulationFramesFor (int32_t productId) noexcept;
    static FramesStep pitchFramesFor (int32_t productId) noexcept;
    // The slow oscillator's sines at the given offsets, for a rate set by a
    // control: the sines worked out ahead are dropped when the rate changes.
    template <size_t streams>
    const double* rateSines (float rateHz, const double (&offsets)[streams]) noexcept;
    // The validated controls, derived again only when the incoming ones change.
    const float* acceptControls (const float* parameters) noexcept;
    // Returns true when it had to clear the signal memories.
    bool mixOut (const float* dry, const float* wet, float mix, float& left, float& right) noexcept;
    // Widens a piece's wet pair and mixes it out; returns how many frames were done up to
    // and including one whose overflow cleared the memories, 0 when none did.
    int mixPiece (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight, float width,
                  float mix, float* left, float* right, int n) noexcept;
    // The same with the piece's sanitised input given apart from the dry pair
    // (for a product that replaces it), and the width stage only where `widened`.
    template <bool widened>
    int mixPieceOf (const float* wetLeft, const float* wetRight, const float* dryLeft, const float* dryRight, const float* const* input,
                    float width, float mix, float* left, float* right, int n) noexcept;
    void runPassThrough (float* in, float* wet, const float* p) noexcept;

    // The models: each reads the sanitised pair and leaves the wet pair; those
    // with latency also replace the dry pair by their aligned read.
    void runChamber (float* in, float* wet, const float* p) noexcept;      // 31
    void plateFrames (float* left, float* right, int count, const float* parameters) noexcept; // 32
    int platePiece (float* left, float* right, int n, const float* p, bool predelayed, float damping, double depth) noexcept;
    void springFrames (float* left, float* right, int count, const float* parameters) noexcept; // 33
    int springPiece (float* left, float* right, int n, const float* p, float damping) noexcept;
    void runRoom (float* in, float* wet, const float* p) noexcept;         // 34
    void hallFrames (float* left, float* right, int count, const float* parameters) noexcept; // 35
    int hallPiece (float* left, float* right, int n, const float* p, bool predelayed, float damping, double depth) noexcept;
    void tapeEchoFrames (float* left, float* right, int count, const float* parameters) noexcept;   // 36
    int tapeEchoPiece (float* left, float* right, int n, const float* p, float c, double swing) noexcept;
    void bucketEchoFrames (float* left, float* right, int count, const float* parameters) noexcept; // 37
    int bucketEchoPiece (float* left, float* right, int n, const float* p) noexcept;
    void runCrossedEcho (float* in, float* wet, const float* p) noexcept;  // 38
    void runFourTaps (float* in, float* wet, const float* p) noexcept;     // 39
    void runShimmer (float* in, float* wet, const float* p) noexcept;      // 40
    void runChorus (float* in, float* wet, const float* p) noexcept;       // 41
    void flangerFrames (float* left, float* right, int count, const float* parameters) noexcept; // 42
    int flangerPiece (float* left, float* right, int n, const float* p, const space::Swing& taps) noexcept;
    // The shared oscillator stepped over a piece (each frame's phase left in
    // `phase`) and two lines of `pool` read at delays it swings, on the wide
    // lanes where they are on.
    void swungReads (const space::LinePool& pool, const space::Swing& swing, double step, int n, double* phase,
                     float (*y)[space::maxPiece]) noexcept;
    void phaserFrames (float* left, float* right, int count, const float* parameters) noexcept; // 43
    void sweepAhead (int n, float depth, float centre, float spread) noexcept;
    template <int stages>
    void phaserStages (float* left, float* right, int n, float feedback, float mix) noexcept;
    void runRotor (float* in, float* wet, const float* p) noexcept;        // 44
    void runTremolo (float* in, float* wet, const float* p) noexcept;      // 45
    void runStereoWidth (float* in, float* wet, const float* p) noexcept;  // 46
    void runDoubler (float* in, float* wet, const float* p) noexcept;      // 47
    void runSideband (float* dry, float* wet, const float* p) noexcept;    // 48

    // Shared by the reverbs: predelay, the main-line write and the damping
    // coefficient, which it returns.
    float reverbFrontEnd (const float* in, float* pre, float predelayMs, float dampingHz) noexcept;
    // The eight- or four-line network's input all-passes and tank reads.
    template <int lines>
    float networkReads (const float* pre, float* diffused, float* outputs, float diffusion, float damping) noexcept;
    // Tank delays and their decay gains for lines (base + step k) ms * size.
    void deriveNetwork (int lines, double baseMs, double stepMs, float size, float decaySeconds) noexcept;
    // A one-pole coefficient for a corner set by a control.
    float cornerCoefficient (float cornerHz) noexcept;

    double millisecondsToSamples (double ms) const noexcept { return ms * samplesPerMillisecond; }

    // Whether a value derived from the controls in `key` must be derived again.
    // Nothing needs a look while the incoming controls keep their bits.
    template <size_t n, typename... Values>
    bool stale (space::ParameterKey<n>& key, Values... values) noexcept
    {
        return controlsMoved && key.update (cachesEnabled, values...);
    }

    void clearSignalMemories() noexcept;
    void invalidateCaches() noexcept;

    int32_t productId;
    ProductDescriptor catalog;
    int32_t parameterCount;
    double sampleRate = 48000.0;
    bool prepared = false;
    bool running = false; // prepared, and an ID of the family
    FramesStep framesStep = nullptr;
    int32_t latency = 0;

    space::LinePool mainLines;     // up to mainLineCount lines
    space::LinePool pitchLines;    // up to pitchLineCount
    space::LinePool tankLines;     // up to tankLineCount
    space::LinePool diffuserLines; // up to diffuserLineCount

    float filterState[16] {};
    float phaserState[2][12] {};
    float phaserFeedback[2] {};
    float heldPair[2] {};
    double lfoPhase = 0.0;
    space::SineAhead lfoSines; // the sines of lfoPhase the products read
    double drumPhase = 0.0;
    double rotorSpeed = 0.0;
    double clockPhase = 0.0;
    double pitchPhase[2] {};
    uint32_t noiseSeed = 1;
    // Each input is stored twice, hilbertLength apart, so the newest
    // hilbertLength samples always lie contiguously below the second copy.
    float hilbertHistory[2][2 * hilbertLength] {};
    float hilbertTaps[hilbertLength] {};
    int32_t hilbertIndex = 0;

    // Validation bounds of the catalog rows.
    float rowMinimum[maxRows] {};
    float rowMaximum[maxRows] {};
    float rowDefault[maxRows] {};

    // The controls as they came in and as the models see them.
    float incoming[maxRows] {};
    float validated[maxRows] {};
    bool controlsMoved = true;
    bool revalidate = true;

    // Fixed by the rate; set by prepare.
    double samplesPerMillisecond = 48.0;
    double reverbLfoStep = 0.0;
    double echoLfoStep = 0.0;
    space::Tap fixedTaps[12] {};      // the products' all-passes at fixed delays
    space::Tap outputTaps[2] {};      // the plate's cross-taps
    space::Tap latencyTap {};         // the flanger's aligned dry read
    float oddHilbertTaps[64] {};      // hilbertTaps[2 m + 1], the only non-zero ones

    // Derived from the controls; kept while their bits stay the same.
    bool cachesEnabled = true;
    bool wideLanes = false;
    space::ParameterKey<1> dampingKey;
    float dampingCoefficient = 0.0f;
    space::ParameterKey<1> predelayKey;
    space::Tap predelayTap {};
    space::ParameterKey<2> networkKey;
    space::ParameterKey<1> decayKey;
    space::Tap tankTaps[tankLineCount] {};
    double tankDelays[tankLineCount] {};
    float decayGains[tankLineCount] {};
    space::ParameterKey<2> earlyKey;
    space::Tap earlyTaps[12] {};      // pairs (left, right) per reflection
    space::ParameterKey<1> shiftKey;
    double shifterStep = 0.0;
    space::ParameterKey<2> echoTimeKey;
    space::ParameterKey<4> quadTimeKey;
    space::Tap echoTaps[4] {};
    space::ParameterKey<3> clockKey;
    double clockStep = 0.0;
    space::ParameterKey<8> tapLevelKey;
    float tapLeftGain[4] {};
    float tapRightGain[4] {};
    space::ParameterKey<1> rateKey;
    double rateStep = 0.0;
    space::ParameterKey<2> voiceKey;
    float voiceLeftGain[6] {};
    float voiceRightGain[6] {};
    int voiceCount = 0;
    space::ParameterKey<1> accelerationKey;
    double rotorGlide = 0.0;
    space::ParameterKey<1> outputKey;
    float outputGain = 1.0f;
    space::ParameterKey<2> detuneKey;
    double voiceStep[2] {};
    space::ParameterKey<2> grainKey;
    double grainWindow = 0.0, grainBase = 0.0;
    space::ParameterKey<3> shiftRateKey;
    double oscillatorStep[2] {};
    // The phaser's all-pass coefficients follow the oscillator alone, so they
    // are worked out a piece of a run ahead.
    static constexpr int sweepBlock = 16;
    space::ParameterKey<4> sweepKey;
    space::ParameterKey<1> stageKey;
    int stageCount = 0;
    float sweepCoefficients[2 * sweepBlock] {}; // left and right, frame by frame
};

} // namespace qorsuite
