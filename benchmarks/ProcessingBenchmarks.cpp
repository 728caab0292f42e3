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

void processingPass (benchmark::State& state, int productId, bool movingControls)
{
    qorsuite::Processor processor (productId);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    fillProgramme (source, 0);
    juce::MidiBuffer midi;
    auto& parameters = processor.getParameters();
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

BENCHMARK_CAPTURE (processingPass, CoilMantleStill, 25, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processingPass, CoilMantleMoving, 25, true)->Unit (benchmark::kMicrosecond);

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
