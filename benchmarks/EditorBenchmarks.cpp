// Editor repaint cost: what every 30 Hz refresh pays, at the design size and at 1.5x.
#include "core/Processor.h"
#include "editor/Editor.h"
#include "editor/Panel.h"
#include "editor/EqualiserDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Sets up a processor and its editor ready to paint. The processor is prepared and run on eight
// blocks of a sine before the editor is made, so whatever the editor reads from it already holds
// data. The editor is then resized to the requested width.
struct OpenEditor
{
    explicit OpenEditor (int productId, int width) : processor (productId)
    {
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Eight blocks of 512 frames make 4096 frames, about 85 ms at 48 kHz. The sine's index
        // runs on across blocks, so its phase stays continuous.
        for (int block = 0; block < 8; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (block * 512 + i)));
            processor.processBlock (buffer, midi);
        }
        editor.reset (processor.createEditorIfNeeded());
        // The height keeps the editor's own aspect ratio: an editor opened at W by H becomes width
        // by H·width/W, rounded, so asking for its own width leaves it unchanged.
        editor->setSize (width, juce::roundToInt (editor->getHeight() * (double) width / editor->getWidth()));
    }

    // Declared before the editor, so the editor is destroyed first.
    qorsuite::Processor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The panel alone: texture blit, cheeks, header, plates, strip, meters, waveform.
void editorPaint (benchmark::State& state, int productId)
{
    OpenEditor open (productId, (int) state.range (0));
    // Allocated and cleared once, outside the timed loop. Every iteration paints over the same
    // pixels, so the allocation is not timed, but a fresh Graphics context per iteration is.
    juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        open.editor->paint (g);
        // Reading a pixel back gives the optimiser a use for the painted image.
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// Everything a full-window repaint draws, knobs and text boxes included.
void editorPaintWithControls (benchmark::State& state, int productId)
{
    OpenEditor open (productId, (int) state.range (0));
    juce::Image image (juce::Image::ARGB, open.editor->getWidth(), open.editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Paints the editor together with its child components, where editorPaint calls paint
        // alone.
        open.editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// A resize redraws the fixed parts of the panel once at the new size.
void editorPaintAfterResize (benchmark::State& state, int productId)
{
    OpenEditor open (productId, (int) state.range (0));
    const int width = open.editor->getWidth(), height = open.editor->getHeight();
    juce::Image image (juce::Image::ARGB, width, height, true);
    // Each iteration switches between the full size and one 2 pixels narrower and 1 shorter, so
    // every setSize is a real change. At 1100 wide the iterations go 1098 by H−1, then 1100 by H,
    // and so on, while the image stays at the full size.
    bool smaller = false;
    for (auto _ : state)
    {
        smaller = ! smaller;
        open.editor->setSize (smaller ? width - 2 : width, smaller ? height - 1 : height);
        juce::Graphics g (image);
        open.editor->paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// The spectrum view's 30 Hz tick: one block of 2048 frames analysed (two
// transforms), then the view painted; and the paint alone.
void spectrumView (benchmark::State& state, int productId, bool analyse)
{
    OpenEditor open (productId, (int) state.range (0));
    // The cast relies on the product's editor being a qorsuite::Editor.
    auto* view = static_cast<qorsuite::Editor*> (open.editor.get())->getSpectrumView();
    juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    auto& tap = open.processor.getAnalysisTap();
    int n = 0;
    for (auto _ : state)
    {
        if (analyse)
        {
            // Filling the tap is left out of the timing, so only analyseSpectrum and the paint are
            // measured. n carries across iterations so each block continues the signal, and the
            // modulo keeps the sine's argument small.
            state.PauseTiming();
            for (int i = 0; i < 2048; ++i, ++n)
                tap.push (0.3f * std::sin (0.05f * (float) (n % 100000)), 0.2f * std::sin (0.31f * (float) (n % 100000)));
            state.ResumeTiming();
            view->analyseSpectrum();
        }
        juce::Graphics g (image);
        view->paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

// Paid once per editor, at construction.
void panelTexture (benchmark::State& state)
{
    const auto base = juce::Colour (0xff647889).brighter (0.2f);
    for (auto _ : state)
        benchmark::DoNotOptimize (qorhardware::makePanelTexture (1100, 571, base, 25 * 1249));
}
} // namespace

// 1650 is 1.5 times the 1100 width.
BENCHMARK_CAPTURE (editorPaint, CoilMantle, 25)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPaintWithControls, CoilMantle, 25)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPaintWithControls, CarrierQuartz, 57)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPaintAfterResize, CoilMantle, 25)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK (panelTexture)->Unit (benchmark::kMillisecond);

// The Tick cases analyse and then paint; FaderRowPaint passes false to time the paint alone.
BENCHMARK_CAPTURE (spectrumView, FaderRowTick, 16, true)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (spectrumView, FaderRowPaint, 16, false)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (spectrumView, TidalQuartetTick, 17, true)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (spectrumView, PrismAxisTick, 18, true)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPaintWithControls, FaderRow, 16)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorPaintWithControls, TidalQuartet, 17)->Arg (1100)->Arg (1650)->Unit (benchmark::kMillisecond);
