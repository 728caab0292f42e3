// The drum kit, Beat Current (61), and the pitch-drop bass, Depth Charge (62).
#include "engines/instrument/DrumVoices.h"
#include "engines/instrument/EngineFrame.h"

#include <algorithm>
#include <cmath>

namespace qorsuite
{

using namespace instrument;

namespace
{
typedef uint32_t Bits __attribute__ ((vector_size (16)));
constexpr float centreGain = 0.70710677f; // sqrt (1/2)

enum DrumSound
{
    kick,
    snare,
    closedHat,
    openHat,
    clap,
    tom,
    cymbal,
    bell
};
} // namespace

double InstrumentEngine::noise() noexcept { return noiseValue (nextState (noiseState)); }

void InstrumentEngine::deriveDrumBassFrame (Frame& frame) noexcept
{
    if (productId != 61)
        return;
    const float* p = frame.p;
    frame.kitRatio = std::exp2 (static_cast<double> (p[5]) / 12.0);
    // Beat Current's kit tuning, decay and noise colour come from (p[4] + 0.5) · p[2]; e.g. p[4] =
    // 0.5 and p[2] = 1 give 1, so a kick body decays with a 0.65 s time constant and a hit lasts
    // at most 15 s.
    frame.decayScale = (static_cast<double> (p[4]) + 0.5) * p[2];
    // The noise one-pole's corner runs from 900 Hz at tone 0 to 10.9 kHz at tone 1; at 48 kHz,
    // tone 0 gives 1 − e^(−2π·900/48000) ≈ 0.111.
    frame.noiseGain = noiseLowpassGain.get (p[6], cachesEnabled, [this] (float tone) {
        return static_cast<float> (1.0 - std::exp (-twoPi * (tone * 10000.0 + 900.0) / sampleRate));
    });
}

// One drum voice's sample for this frame, its own envelope included.
float InstrumentEngine::drumSample (int v, const Frame& frame) noexcept
{
    const float* p = frame.p;
    const double t = voices.time[v];
    const double r = frame.kitRatio;
    const double D = frame.decayScale;
    // Every oscillator's frequency is capped here, below the Nyquist limit.
    const double limit = 0.45 * sampleRate;

    // One draw per voice per frame. lowNoise is its one-pole lowpass, and bright is what the
    // lowpass removes.
    const auto x = static_cast<float> (noise());
    float& lowNoise = voices.noiseLowpass[v];
    lowNoise += frame.noiseGain * (x - lowNoise);
    const float bright = x - lowNoise;

    // E (a) = e^(-t / a) for up to four time constants at once.
    const auto envelopes = [t] (double a0, double a1 = 1.0, double a2 = 1.0, double a3 = 1.0) {
        return expLanes (Floats { static_cast<float> (-t / a0), static_cast<float> (-t / a1), static_cast<float> (-t / a2), static_cast<float> (-t / a3) });
    };
    // Reads oscillators' sines, then moves them on at their frequencies (kept below 0.45 sr).
    const auto oscillators = [this, v, limit] (const double* frequency, int count) {
        Floats angle {};
        for (int k = 0; k < count; ++k)
        {
            angle[k] = static_cast<float> (twoPi * voices.phases[k][v]);
            voices.phases[k][v] = wrapPhase (voices.phases[k][v] + std::min (frequency[k], limit) * inverseRate);
        }
        return sinLanes (angle);
    };
    // Six square-ish metal partials multiplied together.
    const auto metal = [&] (double base) {
        // The fifth and sixth partials step the same way, but their sines come from a second call.
        // The result multiplies all six.
        double frequency[4];
        for (int k = 0; k < 4; ++k)
            frequency[k] = base * metalRatios[k];
        const Floats first = oscillators (frequency, 4);
        Floats rest {};
        for (int k = 4; k < 6; ++k)
        {
            rest[k - 4] = static_cast<float> (twoPi * voices.phases[k][v]);
            voices.phases[k][v] = wrapPhase (voices.phases[k][v] + std::min (base * metalRatios[k], limit) * inverseRate);
        }
        const Floats last = sinLanes (rest);
        return first[0] * first[1] * first[2] * first[3] * last[0] * last[1];
    };

    switch (voices.drumSound[v])
    {
        case kick:
        {
            // The pitch falls from 173·r Hz at t = 0 (125 + 48) toward 48·r Hz with a 25 ms time
            // constant. The noise click dies within about 8 ms.
            const Floats e = envelopes (0.025, 0.65 * D, 0.008);
            const double frequency = r * (125.0 * e[0] + 48.0);
            const float body = oscillators (&frequency, 1)[0];
            return (e[1] * (0.8f * p[3] + 0.2f) * body + e[2] * x * p[6] * 0.18f) * p[7];
        }
        case snare:
        {
            const double frequency[2] = { 180.0 * r, 330.0 * r };
            const Floats s = oscillators (frequency, 2);
            const Floats e = envelopes (0.17 * D, 0.32 * D);
            return ((0.2f * s[1] + p[3] * s[0]) * e[0] + e[1] * (p[6] + 0.3f) * lowNoise) * p[8];
        }
        case closedHat:
        case openHat:
        {
            const float product = metal (3700.0 * r);
            const float e = envelopes (voices.drumSound[v] == closedHat ? 0.09 * D : 0.65 * D)[0];
            return e * (2.0f * product + 0.6f * bright) * p[9];
        }
        case clap:
        {
            // A fading wash and three hand claps 11 and 12 ms apart.
            const Floats e = envelopes (0.25 * D, 0.005, 0.005, 0.005);
            // Lanes 2 and 3 time the later claps from 11 and 23 ms. They are added only once t
            // reaches each start, because before it the exponent is positive: at t = 0, lane 2
            // would be e^2.2 ≈ 9.
            const Floats late = expLanes (Floats { 0.0f, 0.0f, static_cast<float> (-(t - 0.011) / 0.005), static_cast<float> (-(t - 0.023) / 0.005) });
            const float burst = e[1] + (t >= 0.011 ? late[2] : 0.0f) + (t >= 0.023 ? late[3] : 0.0f);
            return (0.4f * e[0] + burst) * bright * p[10];
        }
        case tom:
        {
            const Floats e = envelopes (0.02, 0.55 * D);
            // The base pitch is looked up 15 entries above the voice's note and scaled by r. It
            // starts 1.4 times higher and settles within about 20 ms.
            const double base = noteFrequencies[(size_t) (voices.note[v] + 3 + 12)] * r * (0.4 * e[0] + 1.0);
            const double frequency[2] = { base, 1.59 * base };
            const Floats s = oscillators (frequency, 2);
            return e[1] * (0.2f * s[1] + (0.8f * p[3] + 0.2f) * s[0]) * p[11];
        }
        case cymbal:
        {
            const float product = metal (1290.0 * r);
            return envelopes (1.5 * D)[0] * (2.0f * product + 0.6f * bright) * p[12];
        }
        default:
        {
            // The bell rings two partials against each other and adds a third. Its level comes
            // from p[12], the same control as the cymbal.
            const double frequency[3] = { 540.0 * r, 800.0 * r, 1130.0 * r };
            const Floats s = oscillators (frequency, 3);
            return (0.2f * s[2] + s[1] * s[0]) * envelopes (0.25 * D)[0] * p[12];
        }
    }
}

void InstrumentEngine::renderDrums (const Frame& frame, float& left, float& right) noexcept
{
    // The 0.1 s floor gives a hit some length even when the decay scale is 0.
    const double end = std::max (15.0 * frame.decayScale, 0.1);
    const double attack = frame.p[1];
    // Walks the sounding bits lowest first. Clearing a voice inside the loop does not touch
    // remaining, which is a copy.
    for (uint32_t remaining = voices.sounding; remaining != 0; remaining &= remaining - 1)
    {
        const int v = __builtin_ctz (remaining);
        float s = drumSample (v, frame);
        const double t = voices.time[v];
        // This is a linear fade-in over p[1] seconds. With p[1] = 0, t / attack is NaN at t = 0
        // and infinite after, so the test fails and no ramp applies.
        if (t / attack < 1.0)
            s *= static_cast<float> (t / attack);
        s *= voices.velocity[v];
        // Voices from firstFading up lose cutFadeStep of gain each frame, clamped at 0, and are
        // cleared once it reaches 0.
        if (v >= VoiceBank::firstFading)
        {
            voices.fade[v] -= cutFadeStep;
            s *= std::max (voices.fade[v], 0.0f);
        }
        left += s * centreGain;
        right += s * centreGain;
        voices.time[v] += inverseRate;
        // A hit lasts 15 decay scales, at least 0.1 s; its last sample still sounds.
        if (t > end || (v >= VoiceBank::firstFading && voices.fade[v] <= 0.0f))
            voices.clear (v);
    }
}

void InstrumentEngine::renderDrumRun (float* left, float* right, int count, const float* parameters) noexcept
{
    // With nothing to play, the whole run is written as silence.
    if (! prepared || descriptor.count <= 0 || voices.sounding == 0)
    {
        std::fill (left, left + count, 0.0f);
        std::fill (right, right + count, 0.0f);
        return;
    }
    // The controls stay still through the run: what they give is derived once.
    Frame& frame = thisFrame;
    frame.p = usableRows (parameters != nullptr ? parameters : fallbackParameters.data());
    deriveFrame (frame);
    const float gain = outputScale (frame.p[0]);
    const float scale = 0.35f;
    // The run goes out in chunks of drumRun. When the last voice ends partway through, the rest of
    // the run is zero-filled without calling drumStretch.
    for (int done = 0; done < count;)
    {
        if (voices.sounding == 0)
        {
            std::fill (left + done, left + count, 0.0f);
            std::fill (right + done, right + count, 0.0f);
            return;
        }
        const int n = std::min (count - done, drumRun);
        alignas (32) float sums[drumRun];
        std::fill (sums, sums + n, 0.0f);
        drumStretch (frame, n, sums);
        for (int i = 0; i < n; ++i)
        {
            // Both channels get the same mono sum, times the output gain and a fixed 0.35.
            left[done + i] = sums[i] * gain * scale;
            right[done + i] = sums[i] * gain * scale;
        }
        done += n;
    }
}

void InstrumentEngine::drumStretch (const Frame& frame, int count, float* sums) noexcept
{
#if defined(QOR_INSTRUMENT_AVX2)
    // The eight-lane form is used only when it was built in and wideLanes is set at run time.
    if (wideLanes)
        return drumStretchWide (frame, count, sums);
#endif
    drumStretchIn<Floats, Pair, FloatPair, Bits> (frame, count, sums);
}

// Depth Charge: a sine that drops onto the note from above, with a click of
// noise, driven through tanh at twice the rate.
float InstrumentEngine::depthCharge (int v, const Frame& frame) noexcept
{
    const float* p = frame.p;
    const double t = voices.time[v];
    const double f = voiceFrequency (v);
    // p[5] sets a fixed offset, and p[6] adds a drop that decays with p[7]. With p[5] = 0 and p[6]
    // = 12, the sine starts an octave up and after one p[7] sits 12·e^−1 ≈ 4.4 semitones up.
    const double semitones = p[5] + p[6] * std::exp (-t / p[7]);
    const double frequency = std::min (std::exp2 (semitones / 12.0) * f, 0.44 * sampleRate);
    const double click = std::exp (-t / 0.004);
    const double drive = static_cast<double> (p[9]) + 1.0;

    double& phase = voices.phases[0][v];
    float sum = 0.0f;
    // There are two half-length phase steps per frame, each through tanh with its own noise draw,
    // and the halves are averaged. With p[9] = 0 the drive is 1.
    for (int step = 0; step < 2; ++step)
    {
        const double u = sinTurns (phase);
        phase = wrapPhase (phase + frequency / (2.0 * sampleRate));
        const double x = noise();
        sum += 0.5f * std::tanh (static_cast<float> (drive * (x * p[10] * click + u)));
    }
    return sum;
}

} // namespace qorsuite
