#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorsuite::space
{

// A read position split once from a fractional delay: the sample `whole` steps
// back and the newer one after it, weighted by `fraction`. Splitting is exact
// (ceil(d) - d needs no rounding), so a tap kept from an earlier sample reads
// the same bits as one derived again from the same delay.
struct Tap
{
    int32_t whole = 1;
    float fraction = 0.0f;
};

// A circular line of fixed length n with its write index. One slot past the end
// mirrors slot 0, so the newer neighbour of the oldest slot needs no wrap.
class DelayLine
{
public:
    void resize (int32_t length)
    {
        std::vector<float> (static_cast<size_t> (length) + 1, 0.0f).swap (buffer);
        size = length;
        write = 0;
    }

    void release()
    {
        std::vector<float>().swap (buffer);
        size = 0;
        write = 0;
    }

    void clear() noexcept
    {
        for (auto& x : buffer)
            x = 0.0f;
    }

    int32_t length() const noexcept { return size; }
    int32_t writeIndex() const noexcept { return write; }
    size_t bytes() const noexcept { return buffer.size() * sizeof (float); }
    const std::vector<float>& samples() const noexcept { return buffer; }

    // The delay is held to [1, n - 2]; a NaN delay reads at 1.
    Tap tapFor (double delay) const noexcept
    {
        const double longest = static_cast<double> (size - 2);
        double d = delay > 1.0 ? delay : 1.0;
        d = d < longest ? d : longest;
        auto whole = static_cast<int32_t> (d);
        if (static_cast<double> (whole) < d)
            ++whole;
        return { whole, static_cast<float> (static_cast<double> (whole) - d) };
    }

    // Before this sample's write the tap sees `delay` samples back; after it, one less.
    float read (Tap tap) const noexcept
    {
        int32_t i = write - tap.whole;
        if (i < 0)
            i += size;
        const float* data = buffer.data();
        const float older = data[i];
        return older + tap.fraction * (data[i + 1] - older);
    }

    float read (double delay) const noexcept { return read (tapFor (delay)); }

    void push (float x) noexcept
    {
        float* data = buffer.data();
        data[write] = x;
        if (write == 0)
            data[size] = x;
        if (++write == size)
            write = 0;
    }

private:
    std::vector<float> buffer;
    int32_t size = 0;
    int32_t write = 0;
};

} // namespace qorsuite::space
