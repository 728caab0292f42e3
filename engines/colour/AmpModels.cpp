#include "engines/colour/ColourEngine.h"
#include "engines/colour/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace colour;

Pair ColourEngine::toneStack (Pair x, float lowCornerGain, float bass, float mid, float treble) noexcept
{
    const Pair low = onePole (lowState, x, Pair::both (lowCornerGain));
    const Pair body = onePole (bandState, x, Pair::both (fixedGain2200));
    // Three complementary bands: at 0 dB each they sum back to the input.
    return (x - body) * Pair::both (treble) + (body - low) * Pair::both (mid) + low * Pair::both (bass);
}

auto ColourEngine::riffKilnParts (const float* p) noexcept
{
    CurveSettings curve;
    curve.gain = 0.4f * driveFor (p[0]);
    const float bass = dbGain (caches.bandGain[0], p[1]);
    const float mid = dbGain (caches.bandGain[1], p[2]);
    const float treble = dbGain (caches.bandGain[2], p[3]);
    const auto presence = Pair::both (cornerGain (caches.toneGain, 5000.0f * p[4] + 4500.0f));
    return shaperParts ([this, bass, mid, treble] (Pair dry) noexcept { return toneStack (dry, emphasisGain180, bass, mid, treble); },
                        curves->preamp, curve, [this, presence] (Pair d) noexcept { return dcBlock (onePole (postState, d, presence)); },
                        curves->preampRows);
}

QOR_SHAPER_ENTRY_POINTS (RiffKiln, riffKilnParts)

auto ColourEngine::lowAnvilParts (const float* p) noexcept
{
    const float low = dbGain (caches.bandGain[0], p[1]);
    const float mid = dbGain (caches.bandGain[1], p[2]);
    const float high = dbGain (caches.bandGain[2], p[3]);
    return shaperParts ([this, low, mid, high] (Pair dry) noexcept { return toneStack (dry, fixedGain120, low, mid, high); },
                        curves->scaledTanh, compensatedTanh (p[0]), [this] (Pair d) noexcept { return dcBlock (d); });
}

QOR_SHAPER_ENTRY_POINTS (LowAnvil, lowAnvilParts)

namespace
{
// The cabinet's output through the low and high cuts, whose memories the caller holds.
Pair cutBand (const double* convolved, Pair lowCut, Pair highCut, Pair& low, Pair& high) noexcept
{
    const Pair conv = Pair::of (static_cast<float> (convolved[0]), static_cast<float> (convolved[1]));
    low = flushed (low + lowCut * (conv - low));
    const Pair rumble = low;
    high = flushed (high + highCut * ((conv - rumble) - high));
    return high;
}

// Different first reflections per side widen the image; the late one is shared.
Pair roomAround (Pair band, Pair early, Pair late, Pair room) noexcept
{
    return (Pair::both (0.4f) * early + Pair::both (0.2f) * late) * room + band;
}

// The tap `delay` behind each of `count` write positions from `write` on, read
// from both lines (the second may be null), as frame by frame.
void readRow (const std::vector<float>& line, const std::vector<float>* second, uint64_t write, double delay, int count, float* out,
              float* secondOut) noexcept
{
    const auto size = line.size();
    Tap first {};
    if (tapRow (size, write, delay, count, first))
    {
        readTapRow (line, first, count, out);
        if (second != nullptr)
            readTapRow (*second, first, count, secondOut);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const Tap tap = tapAt (size, write, delay);
        out[i] = readTap (line, tap);
        if (second != nullptr)
            secondOut[i] = readTap (*second, tap);
        write = write + 1 == size ? 0 : write + 1;
    }
}
} // namespace

// One frame of the room after the cabinet's output `convolved`, with the two
// filters' memories held by the caller.
Pair ColourEngine::speakerDenFrame (const double* convolved, Pair lowCut, Pair highCut, Pair room, Pair& low, Pair& high) noexcept
{
    const Pair band = cutBand (convolved, lowCut, highCut, low, high);
    float written[2];
    band.store (written);
    roomLine[0][roomWrite] = written[0];
    roomLine[1][roomWrite] = written[1];
    const auto size = roomLine[0].size();
    const Tap late = tapAt (size, roomWrite, roomTapLate);
    const Pair early = Pair::of (readTap (roomLine[0], tapAt (size, roomWrite, roomTapLeft)),
                                 readTap (roomLine[1], tapAt (size, roomWrite, roomTapRight)));
    const Pair lateReads = Pair::of (readTap (roomLine[0], late), readTap (roomLine[1], late));
    roomWrite = roomWrite + 1 == size ? 0 : roomWrite + 1;
    return roomAround (band, early, lateReads, room);
}

// speakerDenFrame for `count` frames: each reflection read for all the frames
// first, then the bands. Every read lies more than `count` frames behind its
// frame, before any of the row's writes, so the order changes nothing.
void ColourEngine::speakerDenRow (const double* const* convolved, int count, Pair lowCut, Pair highCut, Pair room, Pair& low, Pair& high,
                                  Pair* wet) noexcept
{
    constexpr int most = Convolver::runFrames;
    float early[2][most], late[2][most];
    readRow (roomLine[0], nullptr, roomWrite, roomTapLeft, count, early[0], nullptr);
    readRow (roomLine[1], nullptr, roomWrite, roomTapRight, count, early[1], nullptr);
    readRow (roomLine[0], &roomLine[1], roomWrite, roomTapLate, count, late[0], late[1]);
    const auto size = roomLine[0].size();
    for (int i = 0; i < count; ++i)
    {
        const double frame[2] { convolved[0][i], convolved[1][i] };
        const Pair band = cutBand (frame, lowCut, highCut, low, high);
        float written[2];
        band.store (written);
        roomLine[0][roomWrite] = written[0];
        roomLine[1][roomWrite] = written[1];
        roomWrite = roomWrite + 1 == size ? 0 : roomWrite + 1;
        wet[i] = roomAround (band, Pair::of (early[0][i], early[1][i]), Pair::of (late[0][i], late[1][i]), room);
    }
}

Pair ColourEngine::runSpeakerDen (Pair dry, const float* p) noexcept
{
    if (roomLine[0].empty())
        return dry;

    double convolved[2];
    cabinet.process (dry.left(), dry.right(), convolved[0], convolved[1]);
    const auto lowCut = Pair::both (cornerGain (caches.toneGain, p[0]));
    const auto highCut = Pair::both (cornerGain (caches.secondToneGain, p[1]));
    Pair low = Pair::load (lowState), high = Pair::load (postState);
    const Pair wet = speakerDenFrame (convolved, lowCut, highCut, Pair::both (p[2]), low, high);
    low.store (lowState);
    high.store (postState);
    return wet;
}

// The frames of runSpeakerDen with the output stage: the cabinet a run of
// frames at a time, the filter memories held in registers; false, and nothing
// done, before the lines exist.
bool ColourEngine::runSpeakerDenFrames (float* left, float* right, int count, const float* p) noexcept
{
    if (roomLine[0].empty())
        return false;

    const float gain = outputGainOf (p);
    const float mix = p[parameterCount - 1];
    const auto gainPair = Pair::both (gain), mixPair = Pair::both (mix);
    const auto lowCut = Pair::both (cornerGain (caches.toneGain, p[0]));
    const auto highCut = Pair::both (cornerGain (caches.secondToneGain, p[1]));
    const auto room = Pair::both (p[2]);
    Pair low = Pair::load (lowState), high = Pair::load (postState);
    constexpr int runFrames = Convolver::runFrames;
    double convolved[2][runFrames + 3];
    Pair wets[runFrames];
    // Rows need every tap further back than a row (always, above about 3 kHz).
    const bool rows = std::min ({ roomTapLeft, roomTapRight, roomTapLate }) > runFrames + 1;
    for (int start = 0; start < count;)
    {
        const int n = std::min (runFrames, count - start);
        cabinet.processRun (left + start, right + start, n, convolved[0], convolved[1]);
        const uint64_t firstWrite = roomWrite;
        if (rows)
        {
            const double* const columns[2] { convolved[0], convolved[1] };
            speakerDenRow (columns, n, lowCut, highCut, room, low, high, wets);
        }
        int next = start + n;
        for (int i = start; i < start + n; ++i)
        {
            advanceClock();
            const Pair dry = Pair::of (left[i], right[i]);
            const double frame[2] { convolved[0][i - start], convolved[1][i - start] };
            Pair wet = rows ? wets[i - start] : speakerDenFrame (frame, lowCut, highCut, room, low, high);
            bool cleared = false;
            // A response with enormous samples can overflow even bounded input;
            // the cabinet starts again from the next frame.
            if (! bothFinite (wet))
            {
                clearSignalMemories();
                low = Pair::load (lowState);
                high = Pair::load (postState);
                wet = Pair::both (0.0f);
                cleared = true;
                // The row wrote ahead; the room goes on from the next frame, as frame by frame.
                if (rows)
                    roomWrite = (firstWrite + (uint64_t) (i - start) + 1) % roomLine[0].size();
            }
            const Pair out = mixedFrame (wet, dry, gainPair, mixPair);
            if (bothFinite (out))
            {
                left[i] = out.left();
                right[i] = out.right();
            }
            else
            {
                left[i] = mixedOutput (wet.left(), gain, dry.left(), mix);
                right[i] = mixedOutput (wet.right(), gain, dry.right(), mix);
            }
            if (cleared)
            {
                next = i + 1;
                break;
            }
        }
        start = next;
    }
    low.store (lowState);
    high.store (postState);
    return true;
}

} // namespace qorsuite
