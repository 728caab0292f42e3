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

// Partitions for a response length: the head, then stages of (block, first
// tap, last tap). A stage's first tap is its block size, so each block's
// share is ready one block ahead.
struct Layout
{
    int head;
    int stageCount;
    int block[2], first[2], end[2];
};

Layout layoutFor (int length) noexcept
{
    if (length <= 64)
        return { std::max (8, (length + 7) / 8 * 8), 0, {}, {}, {} };
    if (length <= 512)
        return { 32, 1, { 32, 0 }, { 32, 0 }, { length, 0 } };
    return { 64, 2, { 64, 512 }, { 64, 512 }, { 512, length } };
}

// Whether any sample is other than a zero of either sign (NaN counts as sound).
bool anySound (const float* x, int n) noexcept
{
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
    {
        uint32_t b;
        std::memcpy (&b, x + i, sizeof b);
        bits |= b << 1;
    }
    return bits != 0;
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

// Plans and their buffers; plans are made for these buffers and run on them.
struct Transforms
{
    int size = 0;
    FftwBuffer<double> time;
    FftwBuffer<fftw_complex> frequency;
    fftw_plan forward = nullptr, inverse = nullptr;

    // `bins` complex values: the transform's size / 2 + 1.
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
} // namespace

// Uniform partitions of `block` taps from tap `block` on, with their own
// input segment, delay line of spectra and share of the coming block.
struct Convolver::Stage
{
    int block = 0, partitions = 0;
    int bins = 0; // the transform's block + 1 bins, rounded up to a multiple of 4
    Transforms transforms;
    // Partition spectra's real and imaginary parts, scaled by 1 / (2 block).
    std::vector<double> spectraReal, spectraImaginary;
    std::vector<double> segment[2];   // the last 2 block inputs, oldest first
    std::vector<double> delayLine[2]; // input spectra (real parts, then imaginary), newest at delayHead
    std::vector<double> sumReal, sumImaginary;
    std::vector<double> tail[2];      // what the partitions add to this block's outputs
    int delayHead = 0;
    int position = 0;    // frame within the current block
    int quietBlocks = 0; // consecutive blocks of silence on both channels
    bool heardSound = false;

    Stage (const std::vector<float>& response, int blockSize, int first, int end)
        : block (blockSize), partitions ((end - first + blockSize - 1) / blockSize), bins ((blockSize + 4) / 4 * 4),
          transforms (2 * blockSize, blockSize + 1)
    {
        spectraReal.assign ((size_t) partitions * (size_t) bins, 0.0);
        spectraImaginary.assign (spectraReal.size(), 0.0);
        sumReal.assign ((size_t) bins, 0.0);
        sumImaginary.assign ((size_t) bins, 0.0);
        for (int c = 0; c < 2; ++c)
        {
            segment[c].assign (2 * (size_t) block, 0.0);
            delayLine[c].assign (2 * spectraReal.size(), 0.0);
            tail[c].assign ((size_t) block, 0.0);
        }
        // The inverse transform is unnormalised: its 1 / (2 block), a power
        // of two, is folded into the partitions exactly.
        const double scale = 1.0 / (2.0 * block);
        for (int k = 0; k < partitions; ++k)
        {
            std::fill (transforms.time.get(), transforms.time.get() + 2 * block, 0.0);
            for (int j = 0; j < block; ++j)
                if (first + k * block + j < end)
                    transforms.time[j] = response[(size_t) (first + k * block + j)];
            fftw_execute (transforms.forward);
            double* re = spectraReal.data() + (size_t) k * (size_t) bins;
            double* im = spectraImaginary.data() + (size_t) k * (size_t) bins;
            for (int b = 0; b <= block; ++b)
            {
                re[b] = transforms.frequency[b][0] * scale;
                im[b] = transforms.frequency[b][1] * scale;
            }
        }
        clear();
    }

    void clear() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            std::fill (segment[c].begin(), segment[c].end(), 0.0);
            std::fill (delayLine[c].begin(), delayLine[c].end(), 0.0);
            std::fill (tail[c].begin(), tail[c].end(), 0.0);
        }
        delayHead = 0;
        position = 0;
        quietBlocks = partitions + 1;
        heardSound = false;
    }

    // Adds one frame; returns this stage's share of that frame's outputs.
    void process (double left, double right, double* out, const CurveKernels& kernels) noexcept
    {
        segment[0][(size_t) (block + position)] = left;
        segment[1][(size_t) (block + position)] = right;
        heardSound = heardSound || left != 0.0 || right != 0.0;
        out[0] += tail[0][(size_t) position];
        out[1] += tail[1][(size_t) position];
        if (++position == block)
            finishBlock (kernels);
    }

    // process for `count` frames, adding this stage's share to each frame's outputs.
    void processRun (const float* left, const float* right, int count, double* outLeft, double* outRight, const CurveKernels& kernels) noexcept
    {
        for (int done = 0; done < count;)
        {
            const int n = std::min (count - done, block - position);
            const float* const input[2] { left + done, right + done };
            double* const output[2] { outLeft + done, outRight + done };
            for (int c = 0; c < 2; ++c)
            {
                double* __restrict const into = segment[c].data() + block + position;
                const double* __restrict const share = tail[c].data() + position;
                double* __restrict const out = output[c];
                const float* __restrict const in = input[c];
                for (int i = 0; i < n; ++i)
                    into[i] = in[i];
                for (int i = 0; i < n; ++i)
                    out[i] += share[i];
                heardSound = heardSound || anySound (in, n);
            }
            done += n;
            position += n;
            if (position == block)
                finishBlock (kernels);
        }
    }

    // After the last frame of a block: the partitions' share of the next block.
    void finishBlock (const CurveKernels& kernels) noexcept
    {
        position = 0;
        quietBlocks = heardSound ? 0 : quietBlocks + 1;
        heardSound = false;

        const auto spectrum = (size_t) bins * 2;
        delayHead = delayHead == 0 ? partitions - 1 : delayHead - 1;
        // After partitions + 1 silent blocks every spectrum in the delay line
        // is of silence: the share is zero and stays zero until sound returns.
        const bool silent = quietBlocks > partitions;
        for (int c = 0; c < 2; ++c)
        {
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
                std::copy (segment[c].begin(), segment[c].end(), transforms.time.get());
                fftw_execute (transforms.forward);
                double* __restrict const newestReal = delayLine[c].data() + (size_t) delayHead * spectrum;
                double* __restrict const newestImaginary = newestReal + bins;
                const double* __restrict const frequency = transforms.frequency.get()[0];
                for (int b = 0; b <= block; ++b)
                {
                    newestReal[b] = frequency[2 * b];
                    newestImaginary[b] = frequency[2 * b + 1];
                }

                // Partition k meets the input spectrum k blocks older than the newest.
                const double* inputs[maxPartitions];
                for (int k = 0; k < partitions; ++k)
                    inputs[k] = delayLine[c].data() + (size_t) ((delayHead + k) % partitions) * spectrum;
                kernels.spectralSum (spectraReal.data(), spectraImaginary.data(), inputs, partitions, bins, sumReal.data(),
                                     sumImaginary.data());
                double* __restrict const sum = transforms.frequency.get()[0];
                const double* __restrict const sumRe = sumReal.data();
                const double* __restrict const sumIm = sumImaginary.data();
                for (int b = 0; b <= block; ++b)
                {
                    sum[2 * b] = sumRe[b];
                    sum[2 * b + 1] = sumIm[b];
                }
                fftw_execute (transforms.inverse);
                std::copy (transforms.time.get() + block, transforms.time.get() + 2 * block, tail[c].begin());
            }
            // The newer half of the segment becomes the older half of the next.
            std::copy (segment[c].begin() + block, segment[c].end(), segment[c].begin());
        }
    }
};

Convolver::Convolver()
{
    kernels = curveKernels (fastestEvaluation());
    setResponse ({ 1.0f });
}

Convolver::~Convolver() = default;

int Convolver::reach() const noexcept
{
    int frames = head;
    for (const auto& stage : stages)
        frames = std::max (frames, (stage->partitions + 2) * stage->block);
    return frames;
}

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

    const Layout layout = layoutFor (length);
    head = layout.head;
    for (auto& h : exactHistory)
        h.assign (2 * longestResponse, 0.0f);
    headTaps.assign ((size_t) head, 0.0);
    for (int j = 0; j < std::min (length, head); ++j)
        headTaps[(size_t) j] = response[(size_t) j];
    for (auto& h : headHistory)
        h.assign (2 * (size_t) head, 0.0);
    for (auto& h : runHistory)
        h.assign ((size_t) (head - 1 + runFrames + 3), 0.0);

    stages.clear();
    for (int i = 0; i < layout.stageCount; ++i)
        if (layout.end[i] > layout.first[i])
            stages.push_back (std::make_unique<Stage> (response, layout.block[i], layout.first[i], layout.end[i]));
    clear();
}

void Convolver::clear() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (exactHistory[c].begin(), exactHistory[c].end(), 0.0f);
        std::fill (headHistory[c].begin(), headHistory[c].end(), 0.0);
    }
    exactWrite = 0;
    headWrite = 0;
    for (auto& stage : stages)
        stage->clear();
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
    headWrite = headWrite == 0 ? head - 1 : headWrite - 1;
    headHistory[0][(size_t) headWrite] = headHistory[0][(size_t) (headWrite + head)] = left;
    headHistory[1][(size_t) headWrite] = headHistory[1][(size_t) (headWrite + head)] = right;

    double out[2];
    kernels->dotPair (headHistory[0].data() + headWrite, headHistory[1].data() + headWrite, headTaps.data(), head, out);
    for (auto& stage : stages)
        stage->process (left, right, out, *kernels);
    outLeft = out[0];
    outRight = out[1];
}

void Convolver::processRun (const float* left, const float* right, int count, double* outLeft, double* outRight) noexcept
{
    if (exact)
    {
        for (int i = 0; i < count; ++i)
            processExact (left[i], right[i], outLeft[i], outRight[i]);
        return;
    }
    const float* const input[2] { left, right };
    for (int start = 0; start < count; start += runFrames)
    {
        const int n = std::min (runFrames, count - start);
        for (int c = 0; c < 2; ++c)
        {
            // The ring holds the newest inputs newest first from headWrite.
            double* history = runHistory[c].data();
            for (int k = 0; k < head - 1; ++k)
                history[head - 2 - k] = headHistory[c][(size_t) (headWrite + k)];
            for (int i = 0; i < n; ++i)
                history[head - 1 + i] = input[c][start + i];
        }
        kernels->dotRows (runHistory[0].data(), runHistory[1].data(), headTaps.data(), head, n, outLeft + start, outRight + start);
        // The ring as frame by frame leaves it: the run's newest head inputs, newest first.
        const int from = std::max (0, n - head);
        for (int i = from, at = ((headWrite - 1 - from) % head + head) % head; i < n; ++i, at = at == 0 ? head - 1 : at - 1)
            for (int c = 0; c < 2; ++c)
                headHistory[c][(size_t) at] = headHistory[c][(size_t) (at + head)] = input[c][start + i];
        headWrite = ((headWrite - n) % head + head) % head;
        for (auto& stage : stages)
            stage->processRun (left + start, right + start, n, outLeft + start, outRight + start, *kernels);
    }
}

} // namespace qorsuite::colour
