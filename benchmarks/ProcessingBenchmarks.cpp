// Whole processing pass, reported as times faster than real time ("realtime" counter).
#include "core/Catalog.h"
#include "core/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// One block of 512 frames at this rate is 512/48000 ≈ 10.7 ms of audio, the unit every realtime
// counter counts in.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Channel c is a sine stepping (c+1)·0.03 radians a sample, about 229 Hz on the left and 458 Hz on
// the right at 48 kHz. The offset shifts where in the sine the block starts.
void fillProgramme (juce::AudioBuffer<float>& buffer, int offset)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (offset + i) * (float) (c + 1)));
}

// Times a product one block at a time, reporting the realtime counter. Options add a synthetic
// cabinet response of responseLength taps, silent input, a chord of voices notes struck again and
// again, and a new target for every control each block.
void processingPass (benchmark::State& state, int productId, bool movingControls, int responseLength = 0, bool silent = false,
                     int voices = 0)
{
    qorsuite::Processor processor (productId);
    if (responseLength > 0)
    {
        // A sine decaying with a 400-sample time constant; at 2048 taps the last one is scaled by
        // about exp(−5.12) ≈ 0.006.
        std::vector<float> response ((size_t) responseLength);
        for (size_t i = 0; i < response.size(); ++i)
            response[i] = std::exp (-(float) i / 400.0f) * std::sin (0.3f * (float) i);
        processor.replaceCabinetResponse (response, sampleRate, "bench.wav");
    }
    processor.prepareToPlay (sampleRate, blockSize);
    // The source block is built once. buffer is refilled from it every iteration because
    // processBlock works in place, so each block processes the same input rather than the last
    // block's output.
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    if (silent)
        source.clear();
    else
        fillProgramme (source, 0);
    juce::MidiBuffer midi;
    const auto& parameters = processor.getParameters();
    // Moving controls touch the first count parameters, one per descriptor row.
    const int rows = processor.getDescriptor().count;
    // Counts processed blocks. It paces the chord and the control switching, and it gives the
    // length of audio for the counter.
    int64_t blocks = 0;

    for (auto _ : state)
    {
        // Passing true asks the copy to reuse buffer's existing allocation instead of allocating
        // inside the timed loop.
        buffer.makeCopyOf (source, true);
        // Cleared each block so that this block's events are not sent again next time.
        midi.clear();
        // Instruments play a held chord, struck again every 32 blocks (a third of
        // a second) so that voices whose sound dies away keep sounding.
        if (voices > 0 && blocks % 32 == 0)
            for (int v = 0; v < voices; ++v)
            {
                // The first strike has nothing to release. After it, each note is released at
                // sample 0 and struck again at sample 1, so the release comes before the new
                // strike. The notes are 48, 51, 54 and so on, so eight voices reach 48 + 3·7 = 69.
                if (blocks > 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 3 * v), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * v, (juce::uint8) 100), 1);
            }
        if (movingControls)
        {
            // A new target every block keeps every smoother gliding on every sample.
            const float position = (blocks % 2 == 0) ? 0.2f : 0.8f;
            // Every parameter gets the same normalised value: 0.2 on even blocks and 0.8 on odd
            // ones.
            for (int i = 0; i < rows; ++i)
                parameters[i]->setValueNotifyingHost (position);
        }
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }
    // kIsRate divides the seconds of audio by the measured time. For example, 1000 blocks is
    // 1000·512/48000 ≈ 10.67 s of audio; if they took 0.1 s, the counter reads about 107 times
    // real time.
    state.counters["realtime"] = benchmark::Counter ((double) blocks * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

// The programme's first block through a prepared processor, over and over, with no MIDI.
void playProgramme (benchmark::State& state, qorsuite::Processor& processor)
{
    // Unlike processingPass, this sends no MIDI, changes no controls and loads no cabinet
    // response; the caller prepares the processor and sets its parameters first.
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillProgramme (source, 0);
    juce::MidiBuffer midi;
    int64_t blocks = 0;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }
    state.counters["realtime"] = benchmark::Counter ((double) blocks * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

// An equaliser with its gain bands at +6 dB (or their top) instead of the flat
// defaults, where bands at 0 dB cost nothing: what an equaliser in use costs.
// A threshold keeps its default, which the programme crosses, so that dynamic
// bands move.
void equaliserBandsActive (benchmark::State& state, int productId)
{
    qorsuite::Processor processor (productId);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto& descriptor = processor.getDescriptor();
    const auto& parameters = processor.getParameters();
    // Parameter i is taken to belong to descriptor row i.
    for (int i = 0; i < descriptor.count; ++i)
    {
        const auto& row = descriptor.rows[i];
        // Copied into std::string so the comparisons below compare text rather than pointers;
        // units is wrapped for the same reason.
        const std::string id = row.id;
        if (std::string (row.units) == "dB" && id != "output" && id != "master" && id != "threshold")
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (std::min (row.max, 6.0f)));
    }
    playProgramme (state, processor);
}

// The same block with the same MIDI, over and over.
void playBlocks (benchmark::State& state, qorsuite::Processor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The buffer is never refilled and the MIDI buffer never cleared. Each block therefore takes
    // in what the previous block left and receives the same events again.
    int64_t blocks = 0;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }
    state.counters["realtime"] = benchmark::Counter ((double) blocks * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

// An instrument holding the given number of notes (a spread chord; none for the idle cost).
void instrumentPass (benchmark::State& state, int productId, int notes)
{
    qorsuite::Processor processor (productId);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < notes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * i, 0.8f), 0);
    // One untimed block delivers the chord before measurement starts. playBlocks then passes the
    // same MIDI buffer, note-ons included, to every timed block.
    processor.processBlock (buffer, midi);
    playBlocks (state, processor, buffer, midi);
}
// What the pass itself costs: the same product with an engine that does nothing
// (and takes runs of frames in one call), reporting the given latency.
struct SilentEngine final : qorsuite::Engine
{
    // The latency is fixed at construction and only reported. Every other override does nothing or
    // returns zero, so the time measured is the processor's own work around the engine.
    explicit SilentEngine (int reported = 0) : latency (reported) {}
    void prepare (double, int) override {}
    void processSample (float&, float&, const float*) noexcept override {}
    void processFrames (float*, float*, int, const float*) noexcept override {}
    float meterValue (int) const noexcept override { return 0.0f; }
    int latencySamples() const noexcept override { return latency; }
    float reductionValue() const noexcept override { return 0.0f; }
    void noteOn (int, float) noexcept override {}
    void noteOff (int) noexcept override {}
    void allNotesOff() noexcept override {}
    void pitchBend (float) noexcept override {}
    void setImpulseResponse (const std::vector<float>&) override {}
    const int latency;
};

void instrumentPassWithoutEngine (benchmark::State& state, int productId)
{
    // Ownership of the silent engine passes to the processor through the unique_ptr.
    qorsuite::Processor processor (productId, std::make_unique<SilentEngine>());
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The MIDI buffer stays empty, so no note is ever played.
    playBlocks (state, processor, buffer, midi);
}

// The pass around an effect whose engine does nothing, controls at rest, with
// the latency of the product it stands for.
void effectPassWithoutEngine (benchmark::State& state, int productId, int latency)
{
    // The engine only reports the given latency. Controls stay at their defaults, and
    // playProgramme supplies the input.
    qorsuite::Processor processor (productId, std::make_unique<SilentEngine> (latency));
    processor.prepareToPlay (sampleRate, blockSize);
    playProgramme (state, processor);
}

// The drum kit playing 16th notes at 120 beats a minute: kick, hat, snare, hat.
void drumPattern (benchmark::State& state)
{
    qorsuite::Processor processor (61);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // At 120 beats a minute and 48 kHz a beat is 24000 samples; a 16th note is a quarter of that,
    // 6000, which is sampleRate/8.
    const int step = (int) (sampleRate / 8.0);
    const int notes[] = { 36, 42, 38, 42 };
    // nextHit is the absolute sample of the next hit, and hits counts hits so far, cycling through
    // the four notes.
    int64_t blocks = 0, nextHit = 0, hits = 0;

    for (auto _ : state)
    {
        midi.clear();
        const int64_t start = blocks * blockSize;
        // Places every hit that falls inside this block at its offset. Block 11 starts at 5632, so
        // the hit at 6000 lands at 368; the next, at 12000, falls in block 23 at 224. With 6000
        // samples between hits, a 512-frame block holds at most one.
        for (; nextHit < start + blockSize; nextHit += step)
            midi.addEvent (juce::MidiMessage::noteOn (1, notes[hits++ % 4], 0.9f), (int) (nextHit - start));
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }
    state.counters["realtime"] = benchmark::Counter ((double) blocks * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

// The pass itself around an engine that does nothing.
BENCHMARK_CAPTURE (processingPass, PassThrough, 0, false)->Unit (benchmark::kMicrosecond);
// The same for an instrument (what an idle instrument is held to).
BENCHMARK_CAPTURE (instrumentPassWithoutEngine, RegentPolyPassOnly, 55)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (instrumentPassWithoutEngine, GearworkManorPassOnly, 60)->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (equaliserBandsActive, WillowCurve, 11)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliserBandsActive, BirchDesk, 12)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliserBandsActive, BreezeLedge, 13)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliserBandsActive, BedrockSwell, 14)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliserBandsActive, LancetBand, 15)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliserBandsActive, FaderRow, 16)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliserBandsActive, TidalQuartet, 17)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (equaliserBandsActive, PrismAxis, 18)->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (processingPass, CoilMantleStill, 25, false)->Unit (benchmark::kMicrosecond);
// The same product as the still case, with every control given a new target each block.
BENCHMARK_CAPTURE (processingPass, CoilMantleMoving, 25, true)->Unit (benchmark::kMicrosecond);

// Every colour product with its controls at rest, on the programme and on silence
// (silence must never cost more than signal).
#define QOR_COLOUR_BENCHMARK(name, id, responseLength)                                                         \
    BENCHMARK_CAPTURE (processingPass, name, id, false, responseLength)->Unit (benchmark::kMicrosecond);      \
    BENCHMARK_CAPTURE (processingPass, name##Silent, id, false, responseLength, true)->Unit (benchmark::kMicrosecond)

// Registered by hand because its signal case already exists as CoilMantleStill, and the macro
// would add it again.
BENCHMARK_CAPTURE (processingPass, CoilMantleSilent, 25, false, 0, true)->Unit (benchmark::kMicrosecond);
// Each macro line registers two cases: name on the programme and nameSilent on a cleared source.
QOR_COLOUR_BENCHMARK (OxideStack, 21, 0);
QOR_COLOUR_BENCHMARK (FinalSpool, 22, 0);
QOR_COLOUR_BENCHMARK (PocketHiss, 23, 0);
QOR_COLOUR_BENCHMARK (GlowHearth, 24, 0);
QOR_COLOUR_BENCHMARK (MixerPush, 26, 0);
QOR_COLOUR_BENCHMARK (JunctionSnap, 27, 0);
QOR_COLOUR_BENCHMARK (BuzzLoop, 28, 0);
QOR_COLOUR_BENCHMARK (CreaseFurnace, 29, 0);
QOR_COLOUR_BENCHMARK (GritMill, 30, 0);
QOR_COLOUR_BENCHMARK (SingerLantern, 49, 0);
QOR_COLOUR_BENCHMARK (PitchSteward, 50, 0);
QOR_COLOUR_BENCHMARK (ChoraleTower, 51, 0);
QOR_COLOUR_BENCHMARK (RiffKiln, 52, 0);
QOR_COLOUR_BENCHMARK (SpeakerDenProcedural, 53, 0);
// Product 53 again, with a 2048-tap synthetic cabinet response installed before preparing.
QOR_COLOUR_BENCHMARK (SpeakerDen2048, 53, 2048);
QOR_COLOUR_BENCHMARK (LowAnvil, 54, 0);

// Every dynamics product, with its controls at rest and gliding.
BENCHMARK_CAPTURE (processingPass, FalconGripStill, 2, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, FalconGripMoving, 2, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, HarborBusStill, 3, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, HarborBusMoving, 3, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, IvoryArcStill, 4, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, IvoryArcMoving, 4, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, TwinHammerStill, 5, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, TwinHammerMoving, 5, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, StrikeCarverStill, 6, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, StrikeCarverMoving, 6, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, LatchKeeperStill, 7, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, LatchKeeperMoving, 7, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, HushWardenStill, 8, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, HushWardenMoving, 8, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SummitBastionStill, 9, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SummitBastionMoving, 9, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, DeltaTiersStill, 10, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, DeltaTiersMoving, 10, true)->Unit (benchmark::kMicrosecond);

// Equalisers and filters, with controls at rest and with every control gliding.
BENCHMARK_CAPTURE (processingPass, WillowCurveStill, 11, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, WillowCurveMoving, 11, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BirchDeskStill, 12, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BirchDeskMoving, 12, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BreezeLedgeStill, 13, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BreezeLedgeMoving, 13, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BedrockSwellStill, 14, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BedrockSwellMoving, 14, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, LancetBandStill, 15, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, LancetBandMoving, 15, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, FaderRowStill, 16, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, FaderRowMoving, 16, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, TidalQuartetStill, 17, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, TidalQuartetMoving, 17, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, PrismAxisStill, 18, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, PrismAxisMoving, 18, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, VortexHowlStill, 19, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, VortexHowlMoving, 19, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, MouthDriftStill, 20, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, MouthDriftMoving, 20, true)->Unit (benchmark::kMicrosecond);

// Instruments idle and with 1, 8 and 16 notes held.
#define QOR_INSTRUMENT_BENCHMARKS(name, id)                                                                    \
    BENCHMARK_CAPTURE (instrumentPass, name##Idle, id, 0)->Unit (benchmark::kMicrosecond);                    \
    BENCHMARK_CAPTURE (instrumentPass, name##1, id, 1)->Unit (benchmark::kMicrosecond);                       \
    BENCHMARK_CAPTURE (instrumentPass, name##8, id, 8)->Unit (benchmark::kMicrosecond);                       \
    BENCHMARK_CAPTURE (instrumentPass, name##16, id, 16)->Unit (benchmark::kMicrosecond);
// Each line registers four cases for an instrument, with 0, 1, 8 and 16 notes. Product 61 gets
// only its idle case here; drumPattern below plays a rhythm on it.
QOR_INSTRUMENT_BENCHMARKS (RegentPoly, 55)
QOR_INSTRUMENT_BENCHMARKS (SoloWire, 56)
QOR_INSTRUMENT_BENCHMARKS (CarrierQuartz, 57)
QOR_INSTRUMENT_BENCHMARKS (SpectraSkyline, 58)
QOR_INSTRUMENT_BENCHMARKS (SatinKeys, 59)
QOR_INSTRUMENT_BENCHMARKS (GearworkManor, 60)
QOR_INSTRUMENT_BENCHMARKS (DepthCharge, 62)
BENCHMARK_CAPTURE (instrumentPass, BeatCurrentIdle, 61, 0)->Unit (benchmark::kMicrosecond);
BENCHMARK (drumPattern)->Unit (benchmark::kMicrosecond);

// Every time product with its controls at rest, and two of them with controls moving.
BENCHMARK_CAPTURE (processingPass, VaultAmber, 31, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SheetPewter, 32, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, HelixDrip, 33, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BoothGlass, 34, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, NaveExpanse, 35, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, LoopComet, 36, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BrigadeRepeat, 37, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, CrosswiseReturn, 38, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, QuadRipple, 39, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, HaloAurora, 40, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, ChoirWeave, 41, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, RocketComb, 42, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SpiralNotch, 43, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, WhirlHutch, 44, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, WaverSway, 45, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SpanMeadow, 46, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, GhostPair, 47, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, HertzSlide, 48, false)->Unit (benchmark::kMicrosecond);
// The pass alone around a time product without latency and around the flanger (576 samples at 48 kHz).
BENCHMARK_CAPTURE (effectPassWithoutEngine, TimePassOnly, 41, 0)->Unit (benchmark::kMicrosecond);
// 576 equals ceil(0.012 × 48000), what the ThroughZero class gives at this rate.
BENCHMARK_CAPTURE (effectPassWithoutEngine, RocketCombPassOnly, 42, 576)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, VaultAmberMoving, 31, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, QuadRippleMoving, 39, true)->Unit (benchmark::kMicrosecond);

// The suite: every assigned product with its controls at rest and gliding,
// instruments with one voice and with eight ("Suite/<id>/<case>"). scripts/bench-all.sh
// runs these and writes the table in docs/performance.md.
void registerSuite()
{
    // Registers a case at run time for every product ID from 2 to 62, so any product in that range
    // joins the suite without a new line. Instruments are told apart by their descriptor's traits.
    for (int id = 2; id <= 62; ++id)
    {
        const auto prefix = "Suite/" + std::to_string (id) + "/";
        const bool instrument = qorsuite::describeProduct (id).traits.instrument;
        // Instruments run with 1 and with 8 voices; other products run with 0, which sends no
        // MIDI.
        const std::vector<int> voiceCounts = instrument ? std::vector<int> { 1, 8 } : std::vector<int> { 0 };
        for (const int voices : voiceCounts)
            for (const bool moving : { false, true })
            {
                // Names are built from their parts. If ID 55's traits mark it an instrument, 8
                // voices moving gives "Suite/55/8voices/moving"; ID 3 at rest gives
                // "Suite/3/still".
                const auto name = prefix + (voices > 0 ? std::to_string (voices) + (voices == 1 ? "voice/" : "voices/") : "") + (moving ? "moving" : "still");
                // The lambda captures the three values by copy, so each registration keeps its own
                // ID, voices and moving.
                benchmark::RegisterBenchmark (name.c_str(), [id, moving, voices] (benchmark::State& state)
                                              { processingPass (state, id, moving, 0, false, voices); })
                    ->Unit (benchmark::kMicrosecond);
            }
    }
}

int main (int argc, char** argv)
{
    // Keeps JUCE's GUI and message system initialised for the whole run, before any processor or
    // editor is created.
    juce::ScopedJuceInitialiser_GUI framework;
    // The suite is registered before Initialize and RunSpecifiedBenchmarks, so command-line
    // filters can select its cases just like the static ones.
    registerSuite();
    benchmark::Initialize (&argc, argv);
    // Any argument the library did not recognise ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
