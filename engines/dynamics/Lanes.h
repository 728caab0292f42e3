#pragma once

// Whether the baseline has SSE2 (every x86-64 processor does): the models then
// keep independent values side by side in one register, each lane through
// the operations a scalar step would take. Elsewhere they run scalar code.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QOR_DYNAMICS_LANES 1
#else
#define QOR_DYNAMICS_LANES 0
#endif
