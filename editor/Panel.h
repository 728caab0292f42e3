#pragma once

#include "core/Catalog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace qorhardware
{

constexpr int designWidth = 1100;
constexpr int waveformPoints = 256;

// The illustration strip under the header, and the readout box at its right.
constexpr int stripX = 50, stripY = 120, stripWidth = 1000, stripHeight = 132;
constexpr float readoutX = 535.0f, readoutY = 132.0f, readoutWidth = 260.0f, readoutHeight = 106.0f;

// Dark text on light panels, ivory on dark ones.
juce::Colour panelTextColour (const qorsuite::ProductDescriptor& descriptor);

// Fitted text as every panel caption is drawn: centred, at most two lines.
void drawFitted (juce::Graphics& g, const juce::String& text, int x, int y, int w, int h);
void setFontHeight (juce::Graphics& g, float height);

// Brushed, speckled and scratched metal; the same seed always gives the same plate.
juce::Image makePanelTexture (int width, int height, juce::Colour base, juce::uint32 seed);

// Peak to dBFS as the meters show it: silence and anything below -90 read -90.
float peakToDecibels (float peak) noexcept;

// Section plates, illustration strip, reduction meter or waveform, and the IN/OUT meters:
// the fixed plates and strip first, then the levels over them.
void paintPanel (juce::Graphics& g, int productId, const qorsuite::ProductDescriptor& descriptor, int designHeight,
                 float inputDb, float outputDb, float reductionDb, const std::array<float, waveformPoints>& waveform);

// The parts of paintPanel that never change while the editor is open.
void paintPanelPlates (juce::Graphics& g, int productId, const qorsuite::ProductDescriptor& descriptor, int designHeight);

// The parts of paintPanel that follow the audio.
void paintPanelLevels (juce::Graphics& g, const qorsuite::ProductDescriptor& descriptor, int designHeight,
                       float inputDb, float outputDb, float reductionDb, const std::array<float, waveformPoints>& waveform);

// Line drawing of the kind of device, left in the strip, with its caption.
void drawIllustration (juce::Graphics& g, const qorsuite::ProductDescriptor& descriptor);

} // namespace qorhardware
