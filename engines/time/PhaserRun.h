#pragma once

// The phaser's run of frames: its all-pass coefficients, which follow the
// oscillator alone, are worked out a few frames ahead of the stages in the
// same loop, so the processor fills the stages' waits with them. Built for the
// baseline (ModulationModels.cpp) and a second time for AVX2 (PhaserAvx2.cpp);
// both give the bits of working out each coefficient and running each frame
// in turn.

namespace qorsuite::space
{

constexpr int maxPhaserStages = 12;
// The longest run phaserRun() takes at once, and the phases it reads: two
// per frame, and 16 past the run's end, where the sweep looks ahead (any
// finite values there).
constexpr int phaserChunk = 256;
constexpr int phaserCycles = 2 * phaserChunk + 16;

// The sweep's terms that stay fixed over a run.
struct PhaserSweep
{
    double depth3;    // 3 * depth: octaves either side of the centre
    double centre;    // Hz
    double highest;   // 0.4 * sample rate
    double twiceRate; // 2 * sample rate
};

// The memories one run leaves to the next.
struct PhaserMemories
{
    float (*state)[maxPhaserStages]; // [channel][stage]
    float* feedback;                 // [channel]
};

// Runs n frames (at most phaserChunk) of left and right in place: cycles
// holds the oscillator's phase in cycles for each frame, left then right, then
// 16 more. Returns how many frames were done up to and including one whose wet
// output was not finite, after which the signal memories must be cleared; 0
// when there was none.
int phaserRun (int stages, const PhaserSweep& sweep, const double* cycles, int n, float feedback, float mix,
               PhaserMemories memories, float* left, float* right) noexcept;

// The same with four coefficients to a register, for AVX2: only where the
// time engine's wide lanes are available.
int phaserRunWide (int stages, const PhaserSweep& sweep, const double* cycles, int n, float feedback, float mix,
                   PhaserMemories memories, float* left, float* right) noexcept;

} // namespace qorsuite::space
