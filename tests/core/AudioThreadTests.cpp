// The processing pass must never allocate: count every allocation made while a
// block is processed, for every colour, dynamics and time product, rate and block size.
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// Set only around the counted call, and thread_local, so allocations made by other threads, by the
// test's own setup or by its assertions are not counted.
thread_local bool counting = false;
std::atomic<int> allocationsWhileCounting { 0 };

// Every replaced operator new goes through here. A zero-byte request becomes one byte because
// malloc (0) may return null, which would otherwise be reported as bad_alloc.
void* allocate (std::size_t size)
{
    if (counting)
        ++allocationsWhileCounting;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (AudioThread, ProcessingNeverAllocates)
{
    // Every assigned product and the fallback.
    std::vector<int> products { 0 };
    // Ids 0 and 2 to 62, 62 in all. With three rates and three block sizes that makes 558 freshly
    // prepared processors, one-sample blocks included.
    for (int id = 2; id <= 62; ++id)
        products.push_back (id);
    for (const int id : products)
        for (const double rate : { 8000.0, 44100.0, 384000.0 })
            for (const int blockSize : { 1, 64, 8192 })
            {
                qorsuite::Processor processor (id);
                processor.prepareToPlay (rate, blockSize);
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (4096);
                auto& parameters = processor.getParameters();
                for (int block = 0; block < 4; ++block)
                {
                    // The sine input continues across block boundaries. Parameters flip between
                    // 0.8 and 0.3, so every block starts with changed values.
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (i + block * blockSize)));
                    for (auto* parameter : parameters)
                        parameter->setValueNotifyingHost (block % 2 == 0 ? 0.8f : 0.3f);
                    if (id > 54)
                    {
                        // Chords that fill and steal every voice, bends and the pedal.
                        midi.clear();
                        // With a one-sample block, n % blockSize puts every note at sample 0.
                        // Notes climb from 40 + block in steps of 3. The wheel goes 0, 4000, 8000,
                        // 12000 over the four blocks, and the pedal alternates down and up.
                        for (int n = 0; n < 20; ++n)
                            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block + 3 * n, 0.8f), n % blockSize);
                        midi.addEvent (juce::MidiMessage::pitchWheel (1, block * 4000), 0);
                        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 0);
                        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + block), blockSize - 1);
                    }

                    // Reset and armed just before the call, and disarmed before the assertion,
                    // whose failure message may allocate. Block 3 runs the bypassed path instead
                    // of the normal one.
                    allocationsWhileCounting = 0;
                    counting = true;
                    if (block == 3)
                        processor.processBlockBypassed (buffer, midi);
                    else
                        processor.processBlock (buffer, midi);
                    counting = false;
                    ASSERT_EQ (allocationsWhileCounting.load(), 0) << "product " << id << " at " << rate << " Hz, block " << blockSize;
                }
            }
}

TEST (AudioThread, DenormalFlushingIsOnlyForTheBlock)
{
    qorsuite::Processor processor (25);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // volatile keeps the multiply from being folded at compile time. 1e-38 times 0.01 is
    // subnormal, so it reads as zero only if flush-to-zero is still on after processBlock returns.
    volatile float tiny = 1.0e-38f;
    processor.processBlock (buffer, midi);
    // Outside the pass the caller's floating-point mode is untouched.
    EXPECT_NE (tiny * 0.01f, 0.0f);
}
