// Summit Bastion: a lookahead sample-peak limiter. The signal is delayed by a
// fixed 10 ms; the gain comes from the peaks already waiting in the delay, so
// it is down before a peak leaves and no output sample passes the ceiling.
#include "engines/dynamics/DynamicsEngine.h"
#include "engines/dynamics/PeakTree.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace dynamics;

void DynamicsEngine::runSummitBastion (const float* p, float& left, float& right, float L, float R, float x) noexcept
{
    const float ceiling = gain (1, p[0]);

    // Before the first prepare there is no ring: plain clipping, no latency.
    if (delayLine.empty())
    {
        left = std::min (std::max (L, -ceiling), ceiling);
        right = std::min (std::max (R, -ceiling), ceiling);
        return;
    }

    const uint64_t ring = delayLine.size();
    const uint64_t w = ringPosition;
    delayLine[w] = { L, R };
    setPeak (peakTree.data(), treeLeaves, w, x);

    const uint64_t oldest = w + 1 == ring ? 0 : w + 1;
    const StereoFrame delayed = delayLine[oldest];

    // Lookahead in samples, halves away from zero, within 1 ... latency.
    if (! (cachesEnabled && sameBits (lookaheadMs, p[1])))
    {
        lookaheadMs = p[1];
        const double wanted = std::round (static_cast<double> (p[1]) * sampleRate * 0.001);
        lookaheadSamples = static_cast<uint64_t> (std::min (std::max (wanted, 1.0), static_cast<double> (latency)));
    }
    const uint64_t lookahead = lookaheadSamples;

    // The sample about to leave and the lookahead samples after it, wrapping round the ring.
    float windowPeak;
    if (oldest + lookahead < ring)
        windowPeak = peakBetween (peakTree.data(), treeLeaves, oldest, oldest + lookahead + 1);
    else
        windowPeak = std::max (peakBetween (peakTree.data(), treeLeaves, oldest, ring),
                               peakBetween (peakTree.data(), treeLeaves, 0, oldest + lookahead - ring + 1));

    const float inputGain = gain (0, p[3]);
    const float peak = std::max (windowPeak * inputGain, 1.0e-20f);
    const float target = std::min (ceiling / peak, 1.0f);

    // Down at once, up with the release time.
    if (target < smoothedGain)
        smoothedGain = target;
    else
        glide (smoothedGain, target, gainTimes.release.get (controlTime (p[2]), sampleRate, cachesEnabled));

    const float mix = 0.01f * p[4];
    const float yL = delayed.left + (inputGain * delayed.left * smoothedGain - delayed.left) * mix;
    const float yR = delayed.right + (inputGain * delayed.right * smoothedGain - delayed.right) * mix;
    // The ceiling bounds the dry share too.
    left = std::min (std::max (yL, -ceiling), ceiling);
    right = std::min (std::max (yR, -ceiling), ceiling);

    // The reduction is derived from smoothedGain when it is read.
    ++writeCounter;
    ringPosition = oldest;
}

} // namespace qorsuite
