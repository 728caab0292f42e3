/*
 * Tests the Model adapter that wraps an engine family behind the Engine interface. A recording
 * family that states every operation shows that calls are forwarded and that the meter index is
 * clamped. Real families that state fewer operations must get neutral zeros for the rest. The
 * colour adapter also passes latency and impulse responses through, and exposes its family via
 * familyEngine().
 */
#include "engines/Engine.h"
#include "engines/colour/ColourEngine.h"
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/instrument/InstrumentEngine.h"
#include "engines/time/TimeEngine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qorsuite;

namespace
{
// A family that answers everything, to check what the adapter forwards and clamps.
struct RecordingFamily
{
    // Every operation is stated, so the adapter should forward all of them instead of answering
    // neutrally.
    static constexpr Operations operations = [] {
        Operations o;
        o.meters = o.latency = o.reduction = o.notes = true;
        return o;
    }();
    explicit RecordingFamily (int32_t) {}
    void prepare (double, int) {}
    void processSample (float& l, float& r, const float*) noexcept { l += 1.0f; r -= 1.0f; }
    // Returning index + 0.5 makes the clamped index readable from the result.
    float meterValue (int index) const noexcept { return static_cast<float> (index) + 0.5f; }
    int latencySamples() const noexcept { return 42; }
    float reductionValue() const noexcept { return 3.0f; }
    void noteOn (int note, float) noexcept { lastNote = note; }
    void noteOff (int) noexcept {}
    void allNotesOff() noexcept { lastNote = -1; }
    void pitchBend (float) noexcept {}
    int lastNote = 0;
};
} // namespace

TEST (Model, ForwardsToItsFamilyAndClampsTheMeterIndex)
{
    // Calling through the Engine base pointer exercises the adapter's virtual overrides.
    std::unique_ptr<Engine> engine = std::make_unique<Model<RecordingFamily>> (2);
    float l = 0.0f, r = 0.0f;
    engine->processSample (l, r, nullptr);
    EXPECT_EQ (l, 1.0f);
    EXPECT_EQ (r, -1.0f);
    // -3 clamps up to index 0 and 9 clamps down to index 3, giving 0.5 and 3.5.
    EXPECT_EQ (engine->meterValue (-3), 0.5f);
    EXPECT_EQ (engine->meterValue (2), 2.5f);
    EXPECT_EQ (engine->meterValue (9), 3.5f);
    EXPECT_EQ (engine->latencySamples(), 42);
    EXPECT_EQ (engine->reductionValue(), 3.0f);
}

TEST (Model, FamiliesWithoutAnOperationGiveNeutralAnswers)
{
    Model<TimeEngine> time (31);
    EXPECT_EQ (time.meterValue (2), 0.0f);
    EXPECT_EQ (time.reductionValue(), 0.0f);
    // A note sent to a family without notes must be accepted without effect.
    time.noteOn (60, 1.0f);
    EXPECT_EQ (time.latencySamples(), 0);

    Model<ColourEngine> colour (25);
    colour.prepare (48000.0, 512);
    EXPECT_EQ (colour.meterValue (0), 0.0f);
    EXPECT_EQ (colour.reductionValue(), 0.0f);

    Model<InstrumentEngine> instrument (55);
    instrument.prepare (44100.0, 512);
    EXPECT_EQ (instrument.latencySamples(), 0);
}

TEST (Model, ColourAdapterForwardsLatencyAndResponse)
{
    Model<ColourEngine> tape (21);
    tape.prepare (44100.0, 512);
    EXPECT_EQ (tape.latencySamples(), 176);

    Model<ColourEngine> cabinet (53);
    cabinet.prepare (48000.0, 512);
    // The response must reach the wrapped family, which familyEngine() exposes for inspection.
    cabinet.setImpulseResponse ({ 0.5f });
    ASSERT_EQ (cabinet.familyEngine().response().size(), 1u);
    EXPECT_EQ (cabinet.familyEngine().response()[0], 0.5f);
}
