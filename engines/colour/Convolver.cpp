#include "engines/colour/Convolver.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>

namespace qorsuite::colour
{

namespace
{
constexpr int longestResponse = 2048;
constexpr int maxPartitions = longestResponse / 32;

// Partition size for a response length: short responses are summed directly;
// longer ones balance the direct head against the per-block transforms.
int partitionFor (int length) noexcept
{
    if (length <= 64)
        return std::max (8, (length + 7) / 8 * 8);
    if (length <= 512)
        return 32;
    return 128;
}

// Planning is not thread-safe in the library unless asked once, before any plan.
void makePlannerThreadSafe()
{
    static const bool done = [] {
        fftw_make_planner_thread_safe();
        return true;
    }();
    (void) done;
}

template <typename T>
struct FftwDeleter
{
    void operator() (T* p) const noexcept { fftw_free (p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwDeleter<T>>;
} // namespace

// Plans and their buffers; plans are made for these buffers and run on them.
struct Convolver::Transforms
{
    int size = 0;
    FftwBuffer<double> time;
    FftwBuffer<fftw_complex> frequency;
    fftw_plan forward = nullptr, inverse = nullptr;

    // `bins` complex values: the transform's size / 2 + 1 and room for padding.
    Transforms (int transformSize, int bins) : size (transformSize)
    {
        makePlannerThreadSafe();
        time.reset (fftw_alloc_real ((size_t) size));
        frequency.reset (fftw_alloc_complex ((size_t) bins));
        std::fill (frequency.get()[0], frequency.get()[0] + 2 * bins, 0.0);
        forward = fftw_plan_dft_r2c_1d (size, time.get(), frequency.get(), FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_1d (size, frequency.get(), time.get(), FFTW_ESTIMATE);
    }

    ~Transforms()
    {
        fftw_destroy_plan (forward);
        fftw_destroy_plan (inverse);
    }
};

Convolver::Convolver()
{
    kernels = curveKernels (fastestEvaluation());
    setResponse ({ 1.0f });
}

Convolver::~Convolver() = default;

void Convolver::setKernels (const CurveKernels& newKernels, bool exactSum)
{
    kernels = &newKernels;
    if (exactSum != exact)
    {
        exact = exactSum;
        clear();
    }
}

void Convolver::setResponse (const std::vector<float>& samples)
{
    response.assign (samples.begin(), samples.begin() + (std::ptrdiff_t) std::min<size_t> (samples.size(), longestResponse));
    if (response.empty())
        response.assign (1, 1.0f);
    length = (int) response.size();

    block = partitionFor (length);
    partitions = (length - 1) / block; // whole or part partitions after the head
    bins = (block + 2) / 2 * 2;        // block + 1 bins, padded to an even count

    for (auto& h : exactHistory)
        h.assign (2 * longestResponse, 0.0f);
    headTaps.assign ((size_t) block, 0.0);
    for (int j = 0; j < std::min (length, block); ++j)
        headTaps[(size_t) j] = response[(size_t) j];
    for (auto& h : headHistory)
        h.assign (2 * (size_t) block, 0.0);

    spectraReal.assign ((size_t) partitions * (size_t) bins * 2, 0.0);
    spectraImaginary.assign (spectraReal.size(), 0.0);
    for (int c = 0; c < 2; ++c)
    {
        segment[c].assign (2 * (size_t) block, 0.0);
        delayLine[c].assign (spectraReal.size(), 0.0);
        tail[c].assign ((size_t) block, 0.0);
    }

    transforms.reset();
    if (partitions > 0)
    {
        transforms = std::make_unique<Transforms> (2 * block, bins);
        // The inverse transform is unnormalised: its 1 / (2 block), a power of
        // two, is folded into the partitions exactly.
        const double scale = 1.0 / (2.0 * block);
        for (int k = 0; k < partitions; ++k)
        {
            std::fill (transforms->time.get(), transforms->time.get() + 2 * block, 0.0);
            for (int j = 0; j < block; ++j)
            {
                const int tap = (k + 1) * block + j;
                if (tap < length)
                    transforms->time[j] = response[(size_t) tap];
            }
            fftw_execute (transforms->forward);
            double* re = spectraReal.data() + (size_t) k * (size_t) bins * 2;
            double* im = spectraImaginary.data() + (size_t) k * (size_t) bins * 2;
            for (int b = 0; b <= block; ++b)
            {
                re[2 * b] = re[2 * b + 1] = transforms->frequency[b][0] * scale;
                im[2 * b] = -transforms->frequency[b][1] * scale;
                im[2 * b + 1] = transforms->frequency[b][1] * scale;
            }
        }
    }
    clear();
}

void Convolver::clear() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (exactHistory[c].begin(), exactHistory[c].end(), 0.0f);
        std::fill (headHistory[c].begin(), headHistory[c].end(), 0.0);
        std::fill (segment[c].begin(), segment[c].end(), 0.0);
        std::fill (delayLine[c].begin(), delayLine[c].end(), 0.0);
        std::fill (tail[c].begin(), tail[c].end(), 0.0);
    }
    exactWrite = 0;
    headWrite = 0;
    delayHead = 0;
    position = 0;
    quietBlocks = partitions + 1;
    blockHeardSound = false;
}

void Convolver::processExact (float left, float right, double& outLeft, double& outRight) noexcept
{
    // Newest sample first; the sum runs in response order in double.
    const auto slot = static_cast<size_t> (exactWrite & (longestResponse - 1));
    exactHistory[0][slot] = exactHistory[0][slot + longestResponse] = left;
    exactHistory[1][slot] = exactHistory[1][slot + longestResponse] = right;
    const float* newestLeft = exactHistory[0].data() + slot + longestResponse;
    const float* newestRight = exactHistory[1].data() + slot + longestResponse;
    const float* h = response.data();
    double sumLeft = 0.0, sumRight = 0.0;
    for (int j = 0; j < length; ++j)
    {
        sumLeft += static_cast<double> (newestLeft[-j] * h[j]);
        sumRight += static_cast<double> (newestRight[-j] * h[j]);
    }
    outLeft = sumLeft;
    outRight = sumRight;
    exactWrite = (exactWrite + 1) & (longestResponse - 1);
}

void Convolver::process (float left, float right, double& outLeft, double& outRight) noexcept
{
    if (exact)
    {
        processExact (left, right, outLeft, outRight);
        return;
    }

    // The head's history runs newest first from headWrite, stored twice.
    headWrite = headWrite == 0 ? block - 1 : headWrite - 1;
    const double in[2] { left, right };
    for (int c = 0; c < 2; ++c)
    {
        headHistory[c][(size_t) headWrite] = headHistory[c][(size_t) (headWrite + block)] = in[c];
        segment[c][(size_t) (block + position)] = in[c];
    }
    blockHeardSound = blockHeardSound || left != 0.0f || right != 0.0f;

    double head[2];
    kernels->dotPair (headHistory[0].data() + headWrite, headHistory[1].data() + headWrite, headTaps.data(), block, head);
    outLeft = head[0] + tail[0][(size_t) position];
    outRight = head[1] + tail[1][(size_t) position];

    if (++position == block)
        finishBlock();
}

// After the last frame of a block: the partitions' share of the next block.
void Convolver::finishBlock() noexcept
{
    position = 0;
    quietBlocks = blockHeardSound ? 0 : quietBlocks + 1;
    blockHeardSound = false;
    if (partitions == 0)
        return;

    const auto spectrum = (size_t) bins * 2;
    delayHead = delayHead == 0 ? partitions - 1 : delayHead - 1;
    // After partitions + 1 silent blocks every spectrum in the delay line is
    // of silence: the tail is zero and stays zero until sound returns.
    const bool silent = quietBlocks > partitions;
    for (int c = 0; c < 2; ++c)
    {
        double* newest = delayLine[c].data() + (size_t) delayHead * spectrum;
        if (silent)
        {
            if (quietBlocks == partitions + 1)
            {
                std::fill (delayLine[c].begin(), delayLine[c].end(), 0.0);
                std::fill (tail[c].begin(), tail[c].end(), 0.0);
            }
        }
        else
        {
            std::copy (segment[c].begin(), segment[c].end(), transforms->time.get());
            fftw_execute (transforms->forward);
            std::memcpy (newest, transforms->frequency.get(), sizeof (double) * 2 * (size_t) (block + 1));

            // Partition k meets the input spectrum k blocks older than the newest.
            const double* inputs[maxPartitions];
            for (int k = 0; k < partitions; ++k)
                inputs[k] = delayLine[c].data() + (size_t) ((delayHead + k) % partitions) * spectrum;
            kernels->spectralSum (spectraReal.data(), spectraImaginary.data(), inputs, partitions, (int) spectrum,
                                  reinterpret_cast<double*> (transforms->frequency.get()));
            fftw_execute (transforms->inverse);
            std::copy (transforms->time.get() + block, transforms->time.get() + 2 * block, tail[c].begin());
        }
        // The newer half of the segment becomes the older half of the next.
        std::copy (segment[c].begin() + block, segment[c].end(), segment[c].begin());
    }
}

} // namespace qorsuite::colour
