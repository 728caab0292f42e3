// The processing pass must never allocate: count every allocation made while a
// block is processed, for every colour, dynamics and time product, rate and block size.
#include "core/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
std::atomic<int> allocationsWhileCounting { 0 };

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
    const int products[] { 0, 25, 21, 22, 23, 24, 26, 27, 28, 29, 30, 49, 50, 51, 52, 53, 54, 12, 55,
                           2, 3, 4, 5, 6, 7, 8, 9, 10,
                           31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48 };
    for (const int id : products)
        for (const double rate : { 8000.0, 44100.0, 384000.0 })
            for (const int blockSize : { 1, 64, 8192 })
            {
                qorsuite::Processor processor (id);
                processor.prepareToPlay (rate, blockSize);
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (256);
                auto& parameters = processor.getParameters();
                for (int block = 0; block < 4; ++block)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (i + block * blockSize)));
                    for (auto* parameter : parameters)
                        parameter->setValueNotifyingHost (block % 2 == 0 ? 0.8f : 0.3f);
                    if (id > 54)
                    {
                        midi.clear();
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block, 0.8f), 0);
                    }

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
    volatile float tiny = 1.0e-38f;
    processor.processBlock (buffer, midi);
    // Outside the pass the caller's floating-point mode is untouched.
    EXPECT_NE (tiny * 0.01f, 0.0f);
}
