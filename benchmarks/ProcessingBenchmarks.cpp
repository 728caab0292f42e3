// Whole processing pass, reported as times faster than real time ("realtime" counter).
#include "core/Catalog.h"
#include "core/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void fillProgramme (juce::AudioBuffer<float>& buffer, int offset)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.03f * (float) (offset + i) * (float) (c + 1)));
}

void processingPass (benchmark::State& state, int productId, bool movingControls, int responseLength = 0, int voices = 0)
{
    qorsuite::Processor processor (productId);
    if (responseLength > 0)
    {
        std::vector<float> response ((size_t) responseLength);
        for (size_t i = 0; i < response.size(); ++i)
            response[i] = std::exp (-(float) i / 400.0f) * std::sin (0.3f * (float) i);
        processor.replaceCabinetResponse (response, sampleRate, "bench.wav");
    }
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillProgramme (source, 0);
    juce::MidiBuffer midi;
    const auto& parameters = processor.getParameters();
    const int rows = processor.getDescriptor().count;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        midi.clear();
        // Instruments play a held chord, struck again every 32 blocks (a third of
        // a second) so that voices whose sound dies away keep sounding.
        if (voices > 0 && blocks % 32 == 0)
            for (int v = 0; v < voices; ++v)
            {
                if (blocks > 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 48 + 3 * v), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * v, (juce::uint8) 100), 1);
            }
        if (movingControls)
        {
            // A new target every block keeps every smoother gliding on every sample.
            const float position = (blocks % 2 == 0) ? 0.2f : 0.8f;
            for (int i = 0; i < rows; ++i)
                parameters[i]->setValueNotifyingHost (position);
        }
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++blocks;
    }
    state.counters["realtime"] = benchmark::Counter ((double) blocks * blockSize / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

// The pass itself around an engine that does nothing.
BENCHMARK_CAPTURE (processingPass, PassThrough, 0, false)->Unit (benchmark::kMicrosecond);

BENCHMARK_CAPTURE (processingPass, CoilMantleStill, 25, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, CoilMantleMoving, 25, true)->Unit (benchmark::kMicrosecond);

// Every colour product with its controls at rest.
BENCHMARK_CAPTURE (processingPass, OxideStack, 21, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, FinalSpool, 22, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, PocketHiss, 23, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, GlowHearth, 24, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, MixerPush, 26, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, JunctionSnap, 27, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, BuzzLoop, 28, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, CreaseFurnace, 29, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, GritMill, 30, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SingerLantern, 49, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, PitchSteward, 50, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, ChoraleTower, 51, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, RiffKiln, 52, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SpeakerDenProcedural, 53, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, SpeakerDen2048, 53, false, 2048)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, LowAnvil, 54, false)->Unit (benchmark::kMicrosecond);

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

// The suite: every assigned product with its controls at rest and gliding,
// instruments with one voice and with eight ("Suite/<id>/<case>"). scripts/bench-all.sh
// runs these and writes the table in docs/performance.md.
void registerSuite()
{
    for (int id = 2; id <= 62; ++id)
    {
        const auto prefix = "Suite/" + std::to_string (id) + "/";
        const bool instrument = qorsuite::describeProduct (id).traits.instrument;
        for (const int voices : instrument ? std::initializer_list<int> { 1, 8 } : std::initializer_list<int> { 0 })
            for (const bool moving : { false, true })
            {
                const auto name = prefix + (voices > 0 ? std::to_string (voices) + "voices/" : "") + (moving ? "moving" : "still");
                benchmark::RegisterBenchmark (name.c_str(), [id, moving, voices] (benchmark::State& state)
                                              { processingPass (state, id, moving, 0, voices); })
                    ->Unit (benchmark::kMicrosecond);
            }
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    registerSuite();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
