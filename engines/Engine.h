#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace qorsuite
{

// Longest cabinet impulse response an engine takes, in samples at the running rate.
constexpr int maxImpulseResponseLength = 2048;
// Band readouts an engine reports after every block.
constexpr int bandMeterCount = 4;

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

    // A run of frames with the same parameters throughout; the same as calling
    // processSample for each frame in turn, which is what it does unless the
    // family has a faster way.
    virtual void processFrames (float* left, float* right, int count, const float* parameters) noexcept
    {
        for (int i = 0; i < count; ++i)
            processSample (left[i], right[i], parameters);
    }
};

// The optional operations a family answers; every family states its own as
//     static constexpr Operations operations { ... };
// and the adapter refuses to compile when a stated operation is missing or has
// the wrong signature, or when an unstated one is defined (it would be ignored).
struct Operations
{
    bool meters = false;          // float meterValue (int) const noexcept
    bool latency = false;         // int latencySamples() const noexcept
    bool reduction = false;       // float reductionValue() const noexcept
    bool notes = false;           // noteOn, noteOff, allNotesOff, pitchBend
    bool impulseResponse = false; // void setImpulseResponse (const std::vector<float>&)
    bool frames = false;          // void processFrames (float*, float*, int, const float*) noexcept
};

namespace detail
{
template <typename E, typename = void> struct MentionsMeter : std::false_type {};
template <typename E> struct MentionsMeter<E, std::void_t<decltype (&E::meterValue)>> : std::true_type {};
template <typename E, typename = void> struct MentionsLatency : std::false_type {};
template <typename E> struct MentionsLatency<E, std::void_t<decltype (&E::latencySamples)>> : std::true_type {};
template <typename E, typename = void> struct MentionsReduction : std::false_type {};
template <typename E> struct MentionsReduction<E, std::void_t<decltype (&E::reductionValue)>> : std::true_type {};
template <typename E, typename = void> struct MentionsNotes : std::false_type {};
template <typename E> struct MentionsNotes<E, std::void_t<decltype (&E::noteOn)>> : std::true_type {};
template <typename E, typename = void> struct MentionsFrames : std::false_type {};
template <typename E> struct MentionsFrames<E, std::void_t<decltype (&E::processFrames)>> : std::true_type {};
template <typename E, typename = void> struct MentionsImpulse : std::false_type {};
template <typename E> struct MentionsImpulse<E, std::void_t<decltype (&E::setImpulseResponse)>> : std::true_type {};

// Exact signatures, so a non-const or non-noexcept member is caught too.
template <typename E> constexpr bool meterMatches = std::is_same_v<decltype (&E::meterValue), float (E::*) (int) const noexcept>;
template <typename E> constexpr bool latencyMatches = std::is_same_v<decltype (&E::latencySamples), int (E::*)() const noexcept>;
template <typename E> constexpr bool reductionMatches = std::is_same_v<decltype (&E::reductionValue), float (E::*)() const noexcept>;
template <typename E> constexpr bool notesMatch = std::is_same_v<decltype (&E::noteOn), void (E::*) (int, float) noexcept>
                                                 && std::is_same_v<decltype (&E::noteOff), void (E::*) (int) noexcept>
                                                 && std::is_same_v<decltype (&E::allNotesOff), void (E::*)() noexcept>
                                                 && std::is_same_v<decltype (&E::pitchBend), void (E::*) (float) noexcept>;
template <typename E> constexpr bool framesMatch = std::is_same_v<decltype (&E::processFrames), void (E::*) (float*, float*, int, const float*) noexcept>;
template <typename E> constexpr bool impulseMatches = std::is_same_v<decltype (&E::setImpulseResponse), void (E::*) (const std::vector<float>&)>;

template <typename E>
constexpr bool checkOperations() noexcept
{
    constexpr Operations ops = E::operations;
    static_assert (ops.meters == MentionsMeter<E>::value, "meters: the family's statement and its members disagree");
    static_assert (ops.latency == MentionsLatency<E>::value, "latency: the family's statement and its members disagree");
    static_assert (ops.reduction == MentionsReduction<E>::value, "reduction: the family's statement and its members disagree");
    static_assert (ops.notes == MentionsNotes<E>::value, "notes: the family's statement and its members disagree");
    static_assert (ops.impulseResponse == MentionsImpulse<E>::value, "impulse response: the family's statement and its members disagree");
    static_assert (ops.frames == MentionsFrames<E>::value, "frames: the family's statement and its members disagree");
    if constexpr (ops.meters)
        static_assert (meterMatches<E>, "meterValue must be float (int) const noexcept");
    if constexpr (ops.latency)
        static_assert (latencyMatches<E>, "latencySamples must be int() const noexcept");
    if constexpr (ops.reduction)
        static_assert (reductionMatches<E>, "reductionValue must be float() const noexcept");
    if constexpr (ops.notes)
        static_assert (notesMatch<E>, "noteOn, noteOff, allNotesOff and pitchBend must be noexcept with the Engine's arguments");
    if constexpr (ops.impulseResponse)
        static_assert (impulseMatches<E>, "setImpulseResponse must take const std::vector<float>&");
    if constexpr (ops.frames)
        static_assert (framesMatch<E>, "processFrames must be noexcept with the Engine's arguments");
    return true;
}
} // namespace detail

template <typename E>
class Model final : public Engine
{
    static_assert (detail::checkOperations<E>());
    static constexpr Operations ops = E::operations;

public:
    explicit Model (int32_t productId) : family (productId) {}

    void prepare (double sampleRate, int maximumBlockSize) override { family.prepare (sampleRate, maximumBlockSize); }

    void processSample (float& left, float& right, const float* parameters) noexcept override
    {
        family.processSample (left, right, parameters);
    }

    void processFrames (float* left, float* right, int count, const float* parameters) noexcept override
    {
        if constexpr (ops.frames)
            family.processFrames (left, right, count, parameters);
        else
            for (int i = 0; i < count; ++i)
                family.processSample (left[i], right[i], parameters);
    }

    float meterValue (int index) const noexcept override
    {
        if constexpr (ops.meters)
            return family.meterValue (index < 0 ? 0 : (index >= bandMeterCount ? bandMeterCount - 1 : index));
        else
            return 0.0f;
    }

    int latencySamples() const noexcept override
    {
        if constexpr (ops.latency)
            return family.latencySamples();
        else
            return 0;
    }

    float reductionValue() const noexcept override
    {
        if constexpr (ops.reduction)
            return family.reductionValue();
        else
            return 0.0f;
    }

    void noteOn (int note, float velocity) noexcept override
    {
        if constexpr (ops.notes)
            family.noteOn (note, velocity);
    }

    void noteOff (int note) noexcept override
    {
        if constexpr (ops.notes)
            family.noteOff (note);
    }

    void allNotesOff() noexcept override
    {
        if constexpr (ops.notes)
            family.allNotesOff();
    }

    void pitchBend (float semitones) noexcept override
    {
        if constexpr (ops.notes)
            family.pitchBend (semitones);
    }

    void setImpulseResponse (const std::vector<float>& samples) override
    {
        if constexpr (ops.impulseResponse)
            family.setImpulseResponse (samples);
    }

    const E& familyEngine() const noexcept { return family; }
    E& familyEngine() noexcept { return family; }

private:
    E family;
};

} // namespace qorsuite
