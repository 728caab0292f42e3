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

void processingPass (benchmark::State& state, int productId, bool movingControls, int responseLength = 0, bool silent = false)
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
    if (silent)
        source.clear();
    else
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

// Every colour product with its controls at rest, on the programme and on silence
// (silence must never cost more than signal).
#define QOR_COLOUR_BENCHMARK(name, id, responseLength)                                                         \
    BENCHMARK_CAPTURE (processingPass, name, id, false, responseLength)->Unit (benchmark::kMicrosecond);      \
    BENCHMARK_CAPTURE (processingPass, name##Silent, id, false, responseLength, true)->Unit (benchmark::kMicrosecond)

BENCHMARK_CAPTURE (processingPass, CoilMantleSilent, 25, false, 0, true)->Unit (benchmark::kMicrosecond);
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
QOR_COLOUR_BENCHMARK (SpeakerDen2048, 53, 2048);
QOR_COLOUR_BENCHMARK (LowAnvil, 54, 0);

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
