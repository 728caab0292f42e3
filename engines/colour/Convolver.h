#pragma once

#include "engines/colour/Curves.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorsuite::colour
{

// Stereo convolution with one mono response of up to 2048 samples, one frame
// at a time and without latency.
//
// Fast: the first taps (the head) are summed directly, in double, every
// frame; the rest of the response is cut into partitions whose contributions
// are computed a block ahead by FFT (overlap-save, a frequency-domain delay
// line of input spectra per stage, double precision throughout). Long
// responses use two stages: 64-tap partitions up to tap 512, then 512-tap
// ones, so the many late taps cost few transforms.
// Exact: the direct sum in response order, products in single precision and
// the sum in double, as the cabinet is specified.
//
// Against the exact sum the fast one differs, before both are rounded to
// single precision, by at most
//     productRounding * sum_j |h[j] x[n - j]|  +  transformRounding * sum_j |h[j]| * max |x|,
// the maximum over the last length + 2 block inputs. The first term is the
// exact sum's own rounding of each product to single precision; the second
// covers the double-precision transforms: an overlap-save block of size
// M = 2 block errs by at most about 2 * 5 log2 (M) units of double rounding
// times max |H_k| times the input segment's 2-norm, which is at most
// sqrt (M) max |x|; for M <= 1024 that is below 2^-41, rounded up here.
constexpr double productRounding = 1.0 / 16777216.0;        // 2^-24
constexpr double transformRounding = 1.0 / 1099511627776.0; // 2^-40

class Convolver
{
public:
    Convolver();
    ~Convolver();
    Convolver (const Convolver&) = delete;
    Convolver& operator= (const Convolver&) = delete;

    // Takes 1 to 2048 samples (allocates; not on the audio thread) and clears the history.
    void setResponse (const std::vector<float>& response);
    void setKernels (const CurveKernels& kernels, bool exact);
    void clear() noexcept;

    // Adds the newest input of each channel and returns each channel's convolution.
    void process (float left, float right, double& outLeft, double& outRight) noexcept;
    // process for each of `count` frames in turn (up to runFrames at a time), with
    // the head's sums of the frames worked out side by side: the same bits. The
    // outputs have room for 3 more values.
    static constexpr int runFrames = 64;
    void processRun (const float* left, const float* right, int count, double* outLeft, double* outRight) noexcept;

    int headLength() const noexcept { return head; }
    // Frames until the last partitioned tap is heard again after silence.
    int reach() const noexcept;

private:
    struct Stage;

    void processExact (float left, float right, double& outLeft, double& outRight) noexcept;

    const CurveKernels* kernels = nullptr;
    bool exact = false;

    std::vector<float> response;
    int length = 1;
    int head = 8; // directly summed taps, a multiple of 8

    // Exact: each input stored twice, 2048 apart, so the newest n lie contiguously below the second copy.
    std::vector<float> exactHistory[2];
    uint64_t exactWrite = 0;

    // Fast: the head's history newest first (stored twice, `head` apart), the head taps as double.
    std::vector<double> headHistory[2];
    std::vector<double> headTaps;
    int headWrite = 0;
    // A run's head inputs oldest first: the head - 1 before it, then its own.
    std::vector<double> runHistory[2];

    std::vector<std::unique_ptr<Stage>> stages;
};

} // namespace qorsuite::colour
