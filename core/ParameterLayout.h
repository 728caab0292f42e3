#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace qorsuite
{

// Skew applied to frequency and time rows so the lower decades get more travel.
constexpr float frequencyAndTimeSkew = 0.45f;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int32_t productId);

} // namespace qorsuite
