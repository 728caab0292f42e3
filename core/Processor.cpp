#include "core/Processor.h"

#include "core/ParameterLayout.h"
#include "core/ProductRules.h"
#include "editor/Editor.h"
#include "engines/colour/ColourEngine.h"
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/instrument/InstrumentEngine.h"
#include "engines/time/TimeEngine.h"

#include <cmath>
#include <limits>

namespace qorsuite
{

juce::AudioProcessor::BusesProperties Processor::busesFor (int32_t id)
{
    BusesProperties buses;
    if (hasInputBus (id))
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
        case ProductFamily::Instrument: break;
    }
    return std::make_unique<Model<InstrumentEngine>> (id);
}

Processor::Processor (int32_t id) : Processor (id, createEngine (id)) {}

Processor::Processor (int32_t id, std::unique_ptr<Engine> engineToUse)
    : juce::AudioProcessor (busesFor (id)),
      engine (std::move (engineToUse)),
      productId (id),
      descriptor (describeProduct (id)),
      parameters (*this, nullptr, "QorState", createParameterLayout (id)),
      cabinetName ("Original procedural cabinet")
{
    for (auto& meter : bandMeters)
        meter.store (0.0f);
    for (auto& sample : waveform)
        sample.store (0.0f);

    for (int i = 0; i < descriptor.count; ++i)
    {
        parameterValues[(size_t) i] = parameters.getRawParameterValue (descriptor.rows[i].id);
        smoothedParameters[(size_t) i] = descriptor.rows[i].defaultValue;
    }
    bypassValue = parameters.getRawParameterValue ("bypass");
}

Processor::~Processor() = default;

const juce::String Processor::getName() const { return juce::String ("Qor ") + descriptor.name; }

double Processor::getTailLengthSeconds() const { return tailSecondsFor (productId); }
bool Processor::acceptsMidi() const { return acceptsMidiInput (productId); }
bool Processor::producesMidi() const { return false; }
juce::AudioProcessorParameter* Processor::getBypassParameter() const { return parameters.getParameter ("bypass"); }

juce::AudioProcessorEditor* Processor::createEditor() { return new Editor (*this); }
bool Processor::hasEditor() const { return true; }

int Processor::getNumPrograms() { return 1; }
int Processor::getCurrentProgram() { return 0; }
void Processor::setCurrentProgram (int) {}
const juce::String Processor::getProgramName (int) { return "Default"; }
void Processor::changeProgramName (int, const juce::String&) {}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    if (output != juce::AudioChannelSet::stereo() && output != juce::AudioChannelSet::mono())
        return false;
    if (isInstrument (productId))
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
    analysisTap.sampleRate.store (newSampleRate, std::memory_order_release);

    engine->prepare (newSampleRate, maximumBlockSize);

    if (usesCabinetResponse (productId) && ! cabinetResponse.empty())
        engine->setImpulseResponse (resampleCabinet());

    setLatencySamples (engine->latencySamples());

    const int latency = engine->latencySamples();
    const size_t dryLength = (latency < 0 || latency == std::numeric_limits<int>::max()) ? 1 : (size_t) latency + 1;
    dryDelayLeft.assign (dryLength, 0.0f);
    dryDelayRight = dryDelayLeft;
    dryDelayPosition = 0;

    // The same rule as every block: a non-finite value holds the last usable one
    // (the catalog default before anything was processed).
    for (int i = 0; i < descriptor.count; ++i)
    {
        const float live = parameterValues[(size_t) i]->load();
        if (std::isfinite (live))
            smoothedParameters[(size_t) i] = live;
    }

    smoothingCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.015 * newSampleRate)));
    processedAmount = bypassValue->load() > 0.5f ? 0.0f : 1.0f;

    clearNoteFlags();
    engine->allNotesOff();
    keyboardState.reset();
}

void Processor::releaseResources() { engine->allNotesOff(); }

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processPass (buffer, midi, false); }

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { processPass (buffer, midi, true); }

void Processor::releaseSustainedNotes() noexcept
{
    for (int note = 0; note < 128; ++note)
    {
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
        noteSustained[note] = false;
        engine->noteOn ((int) note, message.getFloatVelocity());
    }
    else if (message.isNoteOff (true))
    {
        const auto note = (size_t) message.getNoteNumber();
        noteHeld[note] = false;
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
        engine->pitchBend (static_cast<float> (message.getPitchWheelValue() - 8192) * 2.0f / 8192.0f);
    }
    else if (message.isController() && message.getControllerNumber() == 64)
    {
        sustainPedalDown = message.getControllerValue() >= 64;
        if (! sustainPedalDown)
            releaseSustainedNotes();
    }
}

void Processor::processPass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool forcedBypass) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() == 0)
        return;

    const int numSamples = buffer.getNumSamples();
    const bool instrument = isInstrument (productId);

    if (instrument)
    {
        buffer.clear();
        keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
    }

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    const bool bypassed = forcedBypass || bypassValue->load (std::memory_order_relaxed) > 0.5f;
    const float crossfadeTarget = bypassed ? 0.0f : 1.0f;

    const int count = descriptor.count;
    std::array<float, maxParameters> targets {};
    for (int i = 0; i < count; ++i)
    {
        const float live = parameterValues[(size_t) i]->load (std::memory_order_relaxed);
        // A non-finite value from a host would stick in the smoother forever; hold instead.
        targets[(size_t) i] = std::isfinite (live) ? live : smoothedParameters[(size_t) i];
    }

    const float coefficient = smoothingCoefficient;
    const int latency = engine->latencySamples();
    const size_t dryLength = dryDelayLeft.size();
    const bool tap = fillsAnalysisTap (productId);

    auto midiEvent = midi.cbegin();
    const auto midiEnd = midi.cend();

    float blockInputPeak = 0.0f;
    float blockOutputPeak = 0.0f;
    uint32_t counter = waveformCounter.load (std::memory_order_relaxed);
    uint32_t position = waveformPosition.load (std::memory_order_relaxed);

    for (int s = 0; s < numSamples; ++s)
    {
        if (instrument)
        {
            for (; midiEvent != midiEnd && (*midiEvent).samplePosition <= s; ++midiEvent)
                handleMidiEvent ((*midiEvent).getMessage());
        }

        for (int i = 0; i < count; ++i)
            smoothedParameters[(size_t) i] += (targets[(size_t) i] - smoothedParameters[(size_t) i]) * coefficient;

        float xL = left[s];
        float xR = right != nullptr ? right[s] : xL;
        blockInputPeak = std::max (blockInputPeak, std::max (std::abs (xL), std::abs (xR)));

        float dL = xL, dR = xR;
        size_t next = 0;
        if (dryLength > 0)
        {
            dryDelayLeft[dryDelayPosition] = xL;
            dryDelayRight[dryDelayPosition] = xR;
            next = (dryDelayPosition + 1) % dryLength;
            if (latency != 0)
            {
                dL = dryDelayLeft[next];
                dR = dryDelayRight[next];
            }
        }

        engine->processSample (xL, xR, smoothedParameters.data());

        processedAmount += (crossfadeTarget - processedAmount) * coefficient;
        float oL = dL + (xL - dL) * processedAmount;
        float oR = dR + (xR - dR) * processedAmount;
        if (! std::isfinite (oL))
            oL = 0.0f;
        if (! std::isfinite (oR))
            oR = 0.0f;

        left[s] = oL;
        if (right != nullptr)
            right[s] = oR;

        if (tap)
            analysisTap.push (oL, oR);

        if (++counter % waveformDecimation == 0)
        {
            waveform[position % waveformLength].store (oL, std::memory_order_relaxed);
            ++position;
            waveformPosition.store (position, std::memory_order_relaxed);
        }

        dryDelayPosition = next;
        blockOutputPeak = std::max (blockOutputPeak, std::max (std::abs (oL), std::abs (oR)));
    }

    waveformCounter.store (counter, std::memory_order_relaxed);
    inputPeak.store (blockInputPeak, std::memory_order_relaxed);
    outputPeak.store (blockOutputPeak, std::memory_order_relaxed);
    gainReduction.store (engine->reductionValue(), std::memory_order_relaxed);
    for (int i = 0; i < 4; ++i)
        bandMeters[(size_t) i].store (engine->meterValue (i), std::memory_order_relaxed);

    midi.clear();
}

std::vector<float> Processor::resampleCabinet() const
{
    const auto stored = cabinetResponse.size();
    if (stored == 0)
        return {};
    const auto m = (int64_t) stored;
    const auto length = juce::jlimit<int64_t> (1, 2048, (int64_t) ((double) m * sampleRate / cabinetRate));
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
    suspendProcessing (true);
    {
        const juce::ScopedLock lock (getCallbackLock());
        cabinetResponse = std::move (samples);
        cabinetRate = rate;
        if (! cabinetResponse.empty())
            engine->setImpulseResponse (resampleCabinet());
        cabinetName = name;
    }
    suspendProcessing (false);
}

} // namespace qorsuite
