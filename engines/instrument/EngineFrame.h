#pragma once

// Shared by the engine's own files only: what one frame of processing hands
// from the parameters to the voices.

#include "core/Catalog.h"
#include "engines/instrument/Envelope.h"
#include "engines/instrument/InstrumentEngine.h"
#include "engines/instrument/Lanes.h"

namespace qorsuite
{

// The parameters of one frame, sanitised, and what every voice derives from them.
struct InstrumentEngine::Frame
{
    const float* p = nullptr; // the rows, checked and clamped
    instrument::EnvelopeCoefficients envelope;
    float modulationSine = 0.0f; // sin (2 pi lfoPhase) after this frame's update
    // Regent Poly
    double stepScale1 = 0.0, stepScale2 = 0.0; // v / d / sr and v d / sr
    // Spectra Skyline
    int table = 0, family = 0;
    float tableFraction = 0.0f, familyFraction = 0.0f;
    // Products with a fixed lowpass
    float filterG = 0.0f, filterK = 0.0f;
    // Satin Keys
    float tremolo = 1.0f;
    // Gearwork Manor
    const Registration* registration = nullptr;
    float organLeft = 0.0f, organRight = 0.0f;
    // Beat Current
    double kitRatio = 1.0, decayScale = 1.0;
    float noiseGain = 0.0f;
};

} // namespace qorsuite
