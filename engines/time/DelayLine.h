#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qorsuite::space
{

// The most frames a model takes a stage at a time (its stack buffers' length).
constexpr int maxPiece = 64;

// A read position split once from a fractional delay: the sample `whole` steps
// back and the newer one after it, weighted by `fraction`. Splitting is exact
// (ceil(d) - d needs no rounding), so a tap kept from an earlier sample reads
// the same bits as one derived again from the same delay.
struct Tap
{
    int32_t whole = 1;
    float fraction = 0.0f;
};

// Equal circular lines of length n. Every line of a pool is written once per
// sample, so one write index serves them all: write each line, then advance.
// One slot past the end of each line mirrors slot 0, so the newer neighbour of
// the oldest slot needs no wrap.
class LinePool
{
public:
    static constexpr int maxLines = 12;

    void resize (int lines, int32_t length)
    {
        if (lines <= 0)
        {
            release();
            return;
        }
        count = lines < maxLines ? lines : maxLines;
        size = length;
        stride = static_cast<size_t> (length) + 1;
        std::vector<float> (stride * static_cast<size_t> (count), 0.0f).swap (buffer);
        for (int i = 0; i < maxLines; ++i)
            line[i] = i < count ? buffer.data() + stride * static_cast<size_t> (i) : nullptr;
        write = 0;
    }

    void release()
    {
        std::vector<float>().swap (buffer);
        for (auto& l : line)
            l = nullptr;
        count = 0;
        size = 0;
        stride = 0;
        write = 0;
    }

    void clear() noexcept
    {
        for (auto& x : buffer)
            x = 0.0f;
    }

    int lines() const noexcept { return count; }
    int32_t length() const noexcept { return size; }
    int32_t writeIndex() const noexcept { return write; }
    size_t bytes() const noexcept { return buffer.size() * sizeof (float); }
    const std::vector<float>& samples() const noexcept { return buffer; }
    const float* lineData (int index) const noexcept { return line[index]; }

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

    // Before this sample's write the tap sees `delay` samples back.
    float read (int index, Tap tap) const noexcept { return readFrom (write - tap.whole, index, tap.fraction); }
    float read (int index, double delay) const noexcept { return read (index, tapFor (delay)); }

    // For a line already written this sample while the pool has not advanced
    // yet: it sees one sample less, as every read after a write does.
    float readWritten (int index, Tap tap) const noexcept { return readFrom (write + 1 - tap.whole, index, tap.fraction); }

    void store (int index, float x) noexcept
    {
        float* data = line[index];
        data[write] = x;
        if (write == 0)
            data[size] = x;
    }

    void advance() noexcept
    {
        if (++write == size)
            write = 0;
    }

    // Pieces: a run of frames taken a stage at a time, every read of a line
    // in the piece before its writes. The writes of a piece stop short of the
    // end of the line.
    int32_t framesToWrap() const noexcept { return size - write; }

    // The most frames a piece can read `tap` for: each read sees only samples
    // written before the piece, as frame by frame, and needs no wrap.
    int32_t pieceLimit (Tap tap) const noexcept
    {
        int32_t limit = tap.whole > 1 ? tap.whole - 1 : 1;
        const int32_t first = write - tap.whole;
        if (first < 0 && -first < limit)
            limit = -first;
        return limit;
    }

    // The reads of the next n frames, as read() gives them frame by frame.
    void readPiece (int index, Tap tap, int n, float* out) const noexcept { readRun (index, write - tap.whole, tap.fraction, n, out); }

    // tapFor() over a piece of delays at once, so the splits vectorise.
    void tapsFor (const double* delays, int n, int32_t* whole, float* fraction) const noexcept
    {
        const double longest = static_cast<double> (size - 2);
        for (int j = 0; j < n; ++j)
        {
            double d = delays[j] > 1.0 ? delays[j] : 1.0;
            d = d < longest ? d : longest;
            int32_t w = static_cast<int32_t> (d);
            w += static_cast<double> (w) < d ? 1 : 0;
            whole[j] = w;
            fraction[j] = static_cast<float> (static_cast<double> (w) - d);
        }
    }

    // The reads of a piece through taps split by tapsFor().
    void readPiece (int index, const int32_t* whole, const float* fraction, int n, float* out) const noexcept
    {
        for (int j = 0; j < n; ++j)
            out[j] = readFrom (write + j - whole[j], index, fraction[j]);
    }

    // The read of frame `ahead` of a piece (for a tap that moves within it).
    float readInPiece (int index, Tap tap, int ahead) const noexcept { return readFrom (write + ahead - tap.whole, index, tap.fraction); }

    // For a line whose piece is already written: each frame's read sees the
    // line after that frame's write, as readWritten() does frame by frame.
    int32_t writtenPieceLimit (Tap tap) const noexcept
    {
        int32_t limit = size - tap.whole;
        const int32_t first = write + 1 - tap.whole;
        if (first < 0 && -first < limit)
            limit = -first;
        return limit > 1 ? limit : 1;
    }

    void readWrittenPiece (int index, Tap tap, int n, float* out) const noexcept
    {
        readRun (index, write + 1 - tap.whole, tap.fraction, n, out);
    }

    // n interpolated reads from position `first` on, within the limits above
    // (so no read runs past the end of the line).
    void readRun (int index, int32_t first, float fraction, int n, float* out) const noexcept
    {
        const float* data = line[index] + (first < 0 ? first + size : first);
        for (int j = 0; j < n; ++j)
            out[j] = data[j] + fraction * (data[j + 1] - data[j]);
    }

    // The writes of the next n frames; advance (n) follows once the piece is done.
    void storePiece (int index, const float* x, int n) noexcept
    {
        float* data = piece (index);
        for (int j = 0; j < n; ++j)
            data[j] = x[j];
        pieceStored (index);
    }

    // Where the next n frames' writes go, for a stage that writes them itself,
    // then tells the pool with pieceStored().
    float* piece (int index) noexcept { return line[index] + write; }
    void pieceStored (int index) noexcept
    {
        if (write == 0)
            line[index][size] = line[index][0];
    }

    void advance (int n) noexcept
    {
        write += n;
        if (write == size)
            write = 0;
    }

private:
    float readFrom (int32_t i, int index, float fraction) const noexcept
    {
        if (i < 0)
            i += size;
        const float* data = line[index] + i;
        return data[0] + fraction * (data[1] - data[0]);
    }

    std::vector<float> buffer;
    float* line[maxLines] {};
    size_t stride = 0;
    int32_t size = 0;
    int32_t write = 0;
    int count = 0;
};

} // namespace qorsuite::space
