/*
 * Wraps one engine, picked by product family, in a plugin processor and drives it block by block.
 * Each block reads the live parameter values into a smoother. When the smoother has settled and
 * scratch space exists, it takes the run loop, which hands the engine whole stretches of frames;
 * otherwise it takes the per-frame loop. Both loops send the input through a dry delay matched to
 * the engine's latency, then the engine, then a bypass crossfade and a non-finite guard, and they
 * publish peaks and meters through relaxed atomics for the editor. prepareToPlay must run before
 * the run loop can be used, because it sizes the scratch buffers, resets the smoother and fade,
 * and reinstalls the stored cabinet resampled to the new rate. Instrument products clear the input
 * buffer and drive the engine from MIDI, with sustain-pedal tracking.
 */
#include "core/Processor.h"

#include "core/ParameterLayout.h"
#include "editor/Editor.h"
#include "engines/colour/ColourEngine.h"
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/instrument/InstrumentEngine.h"
#include "engines/time/TimeEngine.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

// An output is always declared; an input bus exists only when the product's traits ask for one.
juce::AudioProcessor::BusesProperties Processor::busesFor (int32_t id)
{
    BusesProperties buses;
    if (describeProduct (id).traits.hasInputBus)
        buses = buses.withInput ("Input", juce::AudioChannelSet::stereo(), true);
    return buses.withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

std::unique_ptr<Engine> Processor::createEngine (int32_t id)
{
    switch (familyOf (id))
    {
        case ProductFamily::Dynamics: return std::make_unique<Model<DynamicsEngine>> (id);
        case ProductFamily::Colour: return std::make_unique<Model<ColourEngine>> (id);
        case ProductFamily::Time: return std::make_unique<Model<TimeEngine>> (id);
        // Instrument, and any family value not listed above, falls through to the instrument
        // engine.
        case ProductFamily::Instrument: break;
    }
    return std::make_unique<Model<InstrumentEngine>> (id);
}

Processor::Processor (int32_t id) : Processor (id, createEngine (id)) {}

// Returns a raw pointer; the caller takes ownership.
juce::AudioProcessor* createProcessor (int productId) { return new Processor (productId); }

// loops is built from *engine, which works because engine is declared before loops and so is
// already moved in.
Processor::Processor (int32_t id, std::unique_ptr<Engine> engineToUse)
    : juce::AudioProcessor (busesFor (id)),
      engine (std::move (engineToUse)),
      loops (loopsFor (*engine)),
      productId (id),
      descriptor (describeProduct (id)),
      parameters (*this, nullptr, "QorState", createParameterLayout (id)),
      cabinetName ("Original procedural cabinet")
{
    for (auto& meter : bandMeters)
        meter.store (0.0f);

    // The smoother starts from the catalog defaults, so values exist before any prepareToPlay has
    // read the live parameters.
    std::array<float, maxParameters> defaults {};
    for (int i = 0; i < descriptor.count; ++i)
    {
        parameterValues[(size_t) i] = parameters.getRawParameterValue (descriptor.rows[i].id);
        defaults[(size_t) i] = descriptor.rows[i].defaultValue;
    }
    bypassValue = parameters.getRawParameterValue ("bypass");
    // What a non-finite setting at the first prepare holds.
    smoother.reset (defaults.data(), descriptor.count);
}

Processor::~Processor() = default;

const juce::String Processor::getName() const { return juce::String ("Qor ") + descriptor.name; }

double Processor::getTailLengthSeconds() const { return descriptor.traits.tailSeconds; }
bool Processor::acceptsMidi() const { return descriptor.traits.instrument; }
bool Processor::producesMidi() const { return false; }
juce::AudioProcessorParameter* Processor::getBypassParameter() const { return parameters.getParameter ("bypass"); }

juce::AudioProcessorEditor* Processor::createEditor() { return new Editor (*this); }
bool Processor::hasEditor() const { return true; }

// A single fixed program that cannot be changed or renamed.
int Processor::getNumPrograms() { return 1; }
int Processor::getCurrentProgram() { return 0; }
void Processor::setCurrentProgram (int) {}
const juce::String Processor::getProgramName (int) { return "Default"; }
void Processor::changeProgramName (int, const juce::String&) {}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout without an output bus compares as an empty set and is refused.
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    if (output != juce::AudioChannelSet::stereo() && output != juce::AudioChannelSet::mono())
        return false;
    // Instruments accept any input layout; effects need the input to match the output, so mono in
    // with stereo out is refused.
    if (descriptor.traits.instrument)
        return true;
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference (0);
    return input == output;
}

void Processor::clearNoteFlags() noexcept
{
    noteHeld.fill (false);
    noteSustained.fill (false);
    sustainPedalDown = false;
}

void Processor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    // Stored with release ordering, so a reader that loads with acquire also sees what was written
    // before it.
    analysisTap.sampleRate.store (newSampleRate, std::memory_order_release);

    engine->prepare (newSampleRate, maximumBlockSize);

    // The stored cabinet keeps its own rate and is resampled here, so a rate change does not leave
    // it playing at the wrong speed.
    if (descriptor.traits.loadsImpulseResponse && ! cabinetResponse.empty())
        engine->setImpulseResponse (resampleCabinet());

    // The host is told the engine's latency, and the dry path is delayed by the same amount, so
    // dry and processed stay aligned through the bypass crossfade.
    setLatencySamples (engine->latencySamples());
    dryDelay.prepare (engine->latencySamples());
    // Scratch is kept between 1 and 8192 frames; a block larger than that is simply split into
    // several runs.
    const auto runLength = (size_t) juce::jlimit (1, 8192, maximumBlockSize);
    runDryLeft.assign (runLength, 0.0f);
    runDryRight.assign (runLength, 0.0f);
    runRight.assign (runLength, 0.0f);

    std::array<float, maxParameters> live {};
    for (int i = 0; i < descriptor.count; ++i)
        live[(size_t) i] = parameterValues[(size_t) i]->load();
    // Reset to the live values, so nothing ramps in from stale settings after a prepare.
    smoother.reset (live.data(), descriptor.count);

    // One-pole coefficient with a 15 ms time constant: at 48000 Hz, 1 - exp(-1 / 720) is about
    // 0.00139 per sample.
    smoothingCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.015 * newSampleRate)));
    bypassFade.reset (bypassValue->load() > 0.5f);

    // Any note still sounding or held by the pedal is dropped, so no note hangs across a prepare.
    clearNoteFlags();
    engine->allNotesOff();
    keyboardState.reset();
}

// Only silences notes; buffers and state are kept for the next prepare.
void Processor::releaseResources() { engine->allNotesOff(); }

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processPass (buffer, midi, false); }

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processPass (buffer, midi, true); }

void Processor::releaseSustainedNotes() noexcept
{
    for (int note = 0; note < 128; ++note)
    {
        // Releasing the pedal ends only sustained notes whose keys are already up; a key still
        // held keeps sounding.
        if (noteSustained[(size_t) note] && ! noteHeld[(size_t) note])
        {
            engine->noteOff (note);
            noteSustained[(size_t) note] = false;
        }
    }
}

void Processor::handleMidiEvent (const juce::MidiMessage& message) noexcept
{
    if (message.isNoteOn())
    {
        const auto note = (size_t) message.getNoteNumber();
        noteHeld[note] = true;
        // A retriggered note is no longer pedal-held, so a later pedal release does not cut it
        // off.
        noteSustained[note] = false;
        engine->noteOn ((int) note, message.getFloatVelocity());
    }
    else if (message.isNoteOff (true))
    {
        // A note-on with velocity zero fails isNoteOn() and is caught by isNoteOff (true) instead,
        // so it lands here.
        const auto note = (size_t) message.getNoteNumber();
        noteHeld[note] = false;
        // With the pedal down, a released key is only marked as sustained, and its note-off is
        // deferred to the pedal release.
        if (sustainPedalDown)
            noteSustained[note] = true;
        else
            engine->noteOff ((int) note);
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        engine->allNotesOff();
        noteHeld.fill (false);
        noteSustained.fill (false);
        sustainPedalDown = false;
    }
    else if (message.isPitchWheel())
    {
        // The 14-bit wheel is centred on 8192, so 0 maps to -2.0 and 16383 to about +1.9998.
        engine->pitchBend (static_cast<float> (message.getPitchWheelValue() - 8192) * 2.0f / 8192.0f);
    }
    else if (message.isController() && message.getControllerNumber() == 64)
    {
        // Controller 64 counts as down at values of 64 and above.
        sustainPedalDown = message.getControllerValue() >= 64;
        if (! sustainPedalDown)
            releaseSustainedNotes();
    }
}

Processor::Loops Processor::loopsFor (Engine& engine) noexcept
{
    // Model<E> is final, so through its own type the per-frame call is direct and
    // can be inlined; any other engine (a test's) goes through the interface.
    if (dynamic_cast<Model<ColourEngine>*> (&engine) != nullptr)
        return { &Processor::processFrames<Model<ColourEngine>>, &Processor::processRuns<Model<ColourEngine>> };
    if (dynamic_cast<Model<DynamicsEngine>*> (&engine) != nullptr)
        return { &Processor::processFrames<Model<DynamicsEngine>>, &Processor::processRuns<Model<DynamicsEngine>> };
    if (dynamic_cast<Model<TimeEngine>*> (&engine) != nullptr)
        return { &Processor::processFrames<Model<TimeEngine>>, &Processor::processRuns<Model<TimeEngine>> };
    if (dynamic_cast<Model<InstrumentEngine>*> (&engine) != nullptr)
        return { &Processor::processFrames<Model<InstrumentEngine>>, &Processor::processRuns<Model<InstrumentEngine>> };
    // Any other engine falls back to calls through the Engine interface.
    return { &Processor::processFrames<Engine>, &Processor::processRuns<Engine> };
}

void Processor::processPass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool forcedBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // With no channels there is nothing to write, and the MIDI buffer is left as it came.
    if (buffer.getNumChannels() == 0)
        return;

    // The buffer is cleared, and events from the keyboard state are merged into midi, so the
    // instrument hears only its notes.
    if (descriptor.traits.instrument)
        takeInstrumentInput (buffer, midi);

    std::array<float, maxParameters> live {};
    for (int i = 0; i < descriptor.count; ++i)
        live[(size_t) i] = parameterValues[(size_t) i]->load (std::memory_order_relaxed);
    smoother.setTargets (live.data());

    const bool bypassed = forcedBypass || bypassValue->load (std::memory_order_relaxed) > 0.5f;
    // runRight is empty until prepareToPlay, so an unprepared processor always takes the frame
    // loop.
    if (runsEnabled && smoother.settled() && ! runRight.empty())
        (this->*loops.runs) (buffer, midi, bypassed);
    else
        (this->*loops.frames) (buffer, midi, bypassed);

    // MIDI is consumed here, never passed on, which matches producesMidi returning false.
    midi.clear();
}

void Processor::takeInstrumentInput (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    buffer.clear();
    keyboardState.processNextMidiBuffer (midi, 0, buffer.getNumSamples(), true);
}

template <typename EngineType>
void Processor::processFrames (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept
{
    auto& frameEngine = static_cast<EngineType&> (*engine);
    const int numSamples = buffer.getNumSamples();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    const bool instrument = descriptor.traits.instrument;
    const bool tap = descriptor.traits.readout == Readout::Spectrum;
    const bool dryIsDelayed = frameEngine.latencySamples() != 0;
    const float coefficient = smoothingCoefficient;
    const float fadeTarget = bypassed ? 0.0f : 1.0f;

    auto midiEvent = midi.cbegin();
    const auto midiEnd = midi.cend();
    // Decided once per block: a fade still moving for part of the block uses mix for the whole
    // block.
    const bool fadeAtRest = bypassFade.restsAt (fadeTarget);
    WaveformRing::Writer waveformWriter (waveform);
    // The input is still whole here; its peak needs no place in the frame loop.
    const float blockInputPeak = inputPeakOf (left, right, numSamples);
    float blockOutputPeak = 0.0f;

    for (int s = 0; s < numSamples; ++s)
    {
        if (instrument)
            for (; midiEvent != midiEnd && (*midiEvent).samplePosition <= s; ++midiEvent)
                handleMidiEvent ((*midiEvent).getMessage());

        smoother.step (coefficient);

        float xL = left[s];
        // A mono buffer feeds the same sample to both sides, and only the left result is written
        // back.
        float xR = right != nullptr ? right[s] : xL;

        float dL, dR;
        // The dry path is delayed only when the engine reports latency.
        dryDelay.process (xL, xR, dryIsDelayed, dL, dR);

        frameEngine.processSample (xL, xR, smoother.values());

        if (fadeAtRest)
            bypassFade.mixAtRest (xL, xR, dL, dR);
        else
            bypassFade.mix (xL, xR, dL, dR, fadeTarget, coefficient);
        const float oL = finiteOrSilence (xL);
        const float oR = finiteOrSilence (xR);

        left[s] = oL;
        if (right != nullptr)
            right[s] = oR;
        // The analysis tap is fed only for products with a spectrum readout.
        if (tap)
            analysisTap.push (oL, oR);
        waveformWriter.push (oL);
        blockOutputPeak = std::max (blockOutputPeak, std::max (std::abs (oL), std::abs (oR)));
    }

    publishReadouts (blockInputPeak, blockOutputPeak);
}

template <typename EngineType>
void Processor::processRuns (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed) noexcept
{
    auto& runEngine = static_cast<EngineType&> (*engine);
    const int numSamples = buffer.getNumSamples();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    const bool tap = descriptor.traits.readout == Readout::Spectrum;
    const bool dryIsDelayed = runEngine.latencySamples() != 0;
    const float coefficient = smoothingCoefficient;
    const float fadeTarget = bypassed ? 0.0f : 1.0f;
    const bool fadeAtRest = bypassFade.restsAt (fadeTarget);
    const float blockInputPeak = inputPeakOf (left, right, numSamples);
    float blockOutputPeak = 0.0f;
    WaveformRing::Writer waveformWriter (waveform);
    const int longestRun = (int) runRight.size();
    // Counted so tests can confirm that the run loop actually ran.
    ++runBlocks;
    // An instrument's notes land where they fall: a run ends at the next event.
    auto midiEvent = midi.cbegin();
    const auto midiEnd = midi.cend();
    const bool instrument = descriptor.traits.instrument;

    for (int start = 0, count = 0; start < numSamples; start += count)
    {
        // Runs are split to fit the scratch, then further at MIDI events below.
        count = std::min (longestRun, numSamples - start);
        if (instrument)
        {
            for (; midiEvent != midiEnd && (*midiEvent).samplePosition <= start; ++midiEvent)
                handleMidiEvent ((*midiEvent).getMessage());
            // The run stops at the next event: with events at 100 and 300 in a 512-frame block,
            // the runs are 0-99, 100-299 and 300-511, and each event is handled at the start of
            // its run.
            if (midiEvent != midiEnd)
                count = std::min (count, (*midiEvent).samplePosition - start);
        }
        float* runLeftSamples = left + start;
        // For a mono buffer, the right side is a scratch copy of the left, so the stereo engine
        // call and fade still apply; only the left is kept.
        float* runRightSamples = right != nullptr ? right + start : runRight.data();
        if (right == nullptr)
            std::copy (runLeftSamples, runLeftSamples + count, runRight.data());

        float* dryLeft = runDryLeft.data();
        float* dryRight = runDryRight.data();
        dryDelay.processRun (runLeftSamples, runRightSamples, count, dryIsDelayed, dryLeft, dryRight);

        // The whole run uses one set of smoothed values; this is only valid because the smoother
        // has settled.
        runEngine.processFrames (runLeftSamples, runRightSamples, count, smoother.values());

        // Each stage as a pass over the run: with the fade at rest these have no
        // dependence from one frame to the next. A mono run's right side is scratch.
        if (fadeAtRest)
            for (int s = 0; s < count; ++s)
            {
                float xL = runLeftSamples[s], xR = runRightSamples[s];
                bypassFade.mixAtRest (xL, xR, dryLeft[s], dryRight[s]);
                runLeftSamples[s] = finiteOrSilence (xL);
                runRightSamples[s] = finiteOrSilence (xR);
            }
        else
            for (int s = 0; s < count; ++s)
            {
                float xL = runLeftSamples[s], xR = runRightSamples[s];
                bypassFade.mix (xL, xR, dryLeft[s], dryRight[s], fadeTarget, coefficient);
                runLeftSamples[s] = finiteOrSilence (xL);
                runRightSamples[s] = finiteOrSilence (xR);
            }
        if (tap)
            analysisTap.pushRun (runLeftSamples, runRightSamples, count);
        waveformWriter.pushRun (runLeftSamples, count);
        // Every output sample is finite here, so the peak is the same in any order.
        blockOutputPeak = std::max (blockOutputPeak, inputPeakOf (runLeftSamples, runRightSamples, count));
    }

    publishReadouts (blockInputPeak, blockOutputPeak);
}

void Processor::publishReadouts (float blockInputPeak, float blockOutputPeak) noexcept
{
    // Relaxed stores with no ordering between them, so a reader may briefly see values from
    // different blocks.
    inputPeak.store (blockInputPeak, std::memory_order_relaxed);
    outputPeak.store (blockOutputPeak, std::memory_order_relaxed);
    gainReduction.store (engine->reductionValue(), std::memory_order_relaxed);
    for (int i = 0; i < bandMeterCount; ++i)
        bandMeters[(size_t) i].store (engine->meterValue (i), std::memory_order_relaxed);
}

std::vector<float> Processor::resampleCabinet() const
{
    const auto stored = cabinetResponse.size();
    if (stored == 0)
        return {};
    const auto m = (int64_t) stored;
    // Kept between 1 and the longest response: 1000 samples at 44100 Hz become 1088 at 48000 Hz,
    // with the same linear interpolation as the loader.
    const auto length = juce::jlimit<int64_t> (1, maxImpulseResponseLength, (int64_t) ((double) m * sampleRate / cabinetRate));
    std::vector<float> output ((size_t) length);
    for (int64_t i = 0; i < length; ++i)
    {
        const double p = (double) i * cabinetRate / sampleRate;
        const int64_t i0 = std::min ((int64_t) p, m - 1);
        const int64_t i1 = std::min (i0 + 1, m - 1);
        const auto f = (float) (p - std::floor (p));
        output[(size_t) i] = f * (cabinetResponse[(size_t) i1] - cabinetResponse[(size_t) i0]) + cabinetResponse[(size_t) i0];
    }
    return output;
}

void Processor::replaceCabinetResponse (std::vector<float> samples, double rate, const juce::String& name)
{
    // Suspending and holding the callback lock together keep the audio thread out while the vector
    // is swapped and the engine's response is replaced.
    suspendProcessing (true);
    {
        const juce::ScopedLock lock (getCallbackLock());
        cabinetResponse = std::move (samples);
        cabinetRate = rate;
        // An empty response is stored, but the engine keeps its previous one; only the stored copy
        // and the name change.
        if (! cabinetResponse.empty())
            engine->setImpulseResponse (resampleCabinet());
        cabinetName = name;
    }
    suspendProcessing (false);
}

} // namespace qorsuite
