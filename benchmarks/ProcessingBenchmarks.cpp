// Whole processing pass, reported as times faster than real time ("realtime" counter).
#include "core/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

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

void processingPass (benchmark::State& state, int productId, bool movingControls, int responseLength = 0)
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
BENCHMARK_CAPTURE (processingPass, VaultAmberMoving, 31, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, QuadRippleMoving, 39, true)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
