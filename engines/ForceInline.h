#pragma once

// For a function called once a frame from a loop whose frames must overlap:
// the compiler's own choice there is a call, which keeps them apart.
#if defined(__GNUC__) || defined(__clang__)
#define QOR_FORCE_INLINE __attribute__ ((always_inline)) inline
#elif defined(_MSC_VER)
#define QOR_FORCE_INLINE __forceinline
#else
#define QOR_FORCE_INLINE inline
#endif
