#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace qorsuite
{

// The one interface the processor drives. Everything called per sample is
// noexcept and must not allocate.
class Engine
{
public:
    virtual ~Engine() = default;

    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void processSample (float& left, float& right, const float* parameters) noexcept = 0;
    virtual float meterValue (int index) const noexcept = 0;
    virtual int latencySamples() const noexcept = 0;
    virtual float reductionValue() const noexcept = 0;
    virtual void noteOn (int note, float velocity) noexcept = 0;
    virtual void noteOff (int note) noexcept = 0;
    virtual void allNotesOff() noexcept = 0;
    virtual void pitchBend (float semitones) noexcept = 0;
    virtual void setImpulseResponse (const std::vector<float>& samples) = 0;
};

namespace detail
{
// Each family opts into an operation by providing a member of the same name;
// families without one get the neutral answer.
template <typename E, typename = void> struct HasMeter : std::false_type {};
template <typename E> struct HasMeter<E, std::void_t<decltype (std::declval<const E&>().meterValue (0))>> : std::true_type {};
template <typename E, typename = void> struct HasLatency : std::false_type {};
template <typename E> struct HasLatency<E, std::void_t<decltype (std::declval<const E&>().latencySamples())>> : std::true_type {};
template <typename E, typename = void> struct HasReduction : std::false_type {};
template <typename E> struct HasReduction<E, std::void_t<decltype (std::declval<const E&>().reductionValue())>> : std::true_type {};
template <typename E, typename = void> struct HasNotes : std::false_type {};
template <typename E> struct HasNotes<E, std::void_t<decltype (std::declval<E&>().noteOn (0, 0.0f))>> : std::true_type {};
template <typename E, typename = void> struct HasImpulse : std::false_type {};
template <typename E> struct HasImpulse<E, std::void_t<decltype (std::declval<E&>().setImpulseResponse (std::declval<const std::vector<float>&>()))>> : std::true_type {};
} // namespace detail

template <typename E>
class Model final : public Engine
{
public:
    explicit Model (int32_t productId) : family (productId) {}

    void prepare (double sampleRate, int maximumBlockSize) override { family.prepare (sampleRate, maximumBlockSize); }

    void processSample (float& left, float& right, const float* parameters) noexcept override
    {
        family.processSample (left, right, parameters);
    }

    float meterValue (int index) const noexcept override
    {
        if constexpr (detail::HasMeter<E>::value)
            return family.meterValue (index < 0 ? 0 : (index > 3 ? 3 : index));
        else
            return 0.0f;
    }

    int latencySamples() const noexcept override
    {
        if constexpr (detail::HasLatency<E>::value)
            return family.latencySamples();
        else
            return 0;
    }

    float reductionValue() const noexcept override
    {
        if constexpr (detail::HasReduction<E>::value)
            return family.reductionValue();
        else
            return 0.0f;
    }

    void noteOn (int note, float velocity) noexcept override
    {
        if constexpr (detail::HasNotes<E>::value)
            family.noteOn (note, velocity);
    }

    void noteOff (int note) noexcept override
    {
        if constexpr (detail::HasNotes<E>::value)
            family.noteOff (note);
    }

    void allNotesOff() noexcept override
    {
        if constexpr (detail::HasNotes<E>::value)
            family.allNotesOff();
    }

    void pitchBend (float semitones) noexcept override
    {
        if constexpr (detail::HasNotes<E>::value)
            family.pitchBend (semitones);
    }

    void setImpulseResponse (const std::vector<float>& samples) override
    {
        if constexpr (detail::HasImpulse<E>::value)
            family.setImpulseResponse (samples);
    }

    const E& familyEngine() const noexcept { return family; }
    E& familyEngine() noexcept { return family; }

private:
    E family;
};

} // namespace qorsuite
