#pragma once

#include "engines/instrument/Lanes.h"
#include "engines/instrument/Voice.h"

#include <cmath>
#include <cstdint>

namespace qorsuite::instrument
{

// Below this a releasing voice is inaudible and is freed.
constexpr float envelopeFloor = 0.00001f;

// One frame of one voice's envelope; false when its release has ended.
inline bool advanceEnvelope (int32_t& stage, float& level, const EnvelopeCoefficients& c) noexcept
{
    switch (static_cast<EnvelopeStage> (stage))
    {
        case EnvelopeStage::Attack:
            level += c.attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = static_cast<int32_t> (EnvelopeStage::Decay);
            }
            return true;
        case EnvelopeStage::Decay:
        {
            // With a long decay the float step can round to nothing short of the
            // floor; a level that no longer moves has arrived too.
            const float previous = level;
            level += (c.sustain - level) * c.decayGain;
            if (std::fabs (level - c.sustain) < envelopeFloor || level == previous)
            {
                level = c.sustain;
                stage = static_cast<int32_t> (EnvelopeStage::Sustain);
            }
            return true;
        }
        case EnvelopeStage::Sustain:
            level = c.sustain;
            return true;
        case EnvelopeStage::Release:
            level *= c.releaseGain;
            return level >= envelopeFloor;
        case EnvelopeStage::Idle:
            break;
    }
    return true;
}

// The same frame for four voices at once, each lane by the rules above; returns
// the lanes whose release ended.
inline unsigned advanceEnvelopes (Ints& stage, Floats& level, const EnvelopeCoefficients& c) noexcept
{
    const Floats sustain = floats (c.sustain);
    const Ints attack = stage == static_cast<int32_t> (EnvelopeStage::Attack);
    const Ints decay = stage == static_cast<int32_t> (EnvelopeStage::Decay);
    const Ints holding = stage == static_cast<int32_t> (EnvelopeStage::Sustain);
    const Ints release = stage == static_cast<int32_t> (EnvelopeStage::Release);

    Floats next = select (release, level * c.releaseGain, level);
    next = select (holding, sustain, next);
    next = select (decay, level + (sustain - level) * c.decayGain, next);
    next = select (attack, level + c.attackStep, next);

    const Ints peaked = attack & (next >= 1.0f);
    next = select (peaked, floats (1.0f), next);
    const Floats distance = (Floats) ((Ints) (next - sustain) & 0x7FFFFFFF);
    const Ints arrived = decay & ((distance < envelopeFloor) | (next == level));
    next = select (arrived, sustain, next);
    const Ints ended = release & (next < envelopeFloor);

    stage = (stage & ~peaked) | (peaked & static_cast<int32_t> (EnvelopeStage::Decay));
    stage = (stage & ~arrived) | (arrived & static_cast<int32_t> (EnvelopeStage::Sustain));
    level = next;
    return laneBits (ended);
}

} // namespace qorsuite::instrument
