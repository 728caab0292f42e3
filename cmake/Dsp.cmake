# Catalog and engines: plain C++, no framework, so they build and test fast.
# Each family lists its own files.
set(QOR_COLOUR_SOURCES
    engines/colour/ColourEngine.cpp
    engines/colour/Convolver.cpp
    engines/colour/Curves.cpp
    engines/colour/TapeModels.cpp
    engines/colour/DriveModels.cpp
    engines/colour/VoiceModels.cpp
    engines/colour/AmpModels.cpp)

set(QOR_DYNAMICS_SOURCES
    engines/dynamics/DynamicsEngine.cpp
    engines/dynamics/CompressorModels.cpp
    engines/dynamics/GateModels.cpp
    engines/dynamics/SplitBandModels.cpp
    engines/dynamics/LimiterModels.cpp
    engines/dynamics/EqualiserModels.cpp
    engines/dynamics/FilterModels.cpp
    engines/dynamics/LevelMath.cpp)

set(QOR_INSTRUMENT_SOURCES
    engines/instrument/InstrumentEngine.cpp
    engines/instrument/Voices.cpp
    engines/instrument/SynthModels.cpp
    engines/instrument/KeysModels.cpp
    engines/instrument/DrumBassModels.cpp)

# Vectorised kernels: the SSE2 baseline, and files built for AVX/AVX2 chosen at
# run time where the processor has them; only those files use the instructions.
# Contraction stays off so a * b + c rounds as written.
#  - the colour curves and the dynamics' level functions: SSE2, and AVX2 with FMA;
#  - the equalisers' section cascade four lanes wide with AVX, no fused steps,
#    so every lane rounds as one section at a time does, and eight lanes wide
#    with AVX-512 (no fused steps either) for the longer cascades;
#  - the synthesisers' and Satin Keys' grouped voices with AVX2 (no fused
#    steps either), each lane still one voice's arithmetic, and the drum
#    voices' runs, each lane one frame's;
#  - the hall's modulated tank reads, the tape echo's and flanger's swung
#    reads, the tape echo's loop and the phaser's sweep with AVX2 (no fused
#    steps), each lane one frame's (or channel's) arithmetic.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(_qor_wide "")
    if(MINGW)
        # The Windows compiler cannot align its stack for 32-byte registers; the
        # assembler writes every aligned vector move as an unaligned one instead.
        set(_qor_wide ";-Wa,-muse-unaligned-vector-move")
    endif()
    list(APPEND QOR_COLOUR_SOURCES engines/colour/CurvesSse2.cpp engines/colour/CurvesAvx2.cpp)
    set_source_files_properties(engines/colour/Curves.cpp PROPERTIES COMPILE_DEFINITIONS "QOR_CURVES_SSE2;QOR_CURVES_AVX2")
    set_source_files_properties(engines/colour/CurvesSse2.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
    set_source_files_properties(engines/colour/CurvesAvx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=off${_qor_wide}")

    list(APPEND QOR_DYNAMICS_SOURCES engines/dynamics/LevelMathSse2.cpp engines/dynamics/LevelMathAvx2.cpp engines/dynamics/LevelMathAvx512.cpp engines/dynamics/CascadeAvx.cpp engines/dynamics/CascadeAvx512.cpp)
    set_source_files_properties(engines/dynamics/LevelMath.cpp PROPERTIES COMPILE_DEFINITIONS "QOR_LEVELS_SSE2;QOR_LEVELS_AVX2;QOR_LEVELS_AVX512")
    set_source_files_properties(engines/dynamics/LevelMathSse2.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
    set_source_files_properties(engines/dynamics/LevelMathAvx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=off${_qor_wide}")
    set_source_files_properties(engines/dynamics/LevelMathAvx512.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-mavx512vl;-mavx512dq;-ffp-contract=off;-Wno-maybe-uninitialized${_qor_wide}")
    set_source_files_properties(engines/dynamics/CascadeAvx.cpp PROPERTIES COMPILE_OPTIONS "-mavx;-ffp-contract=off${_qor_wide}")
    # GCC 12's own AVX-512 headers set off its uninitialised-value warning.
    set_source_files_properties(engines/dynamics/CascadeAvx512.cpp PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx512vl;-mavx512dq;-ffp-contract=off;-Wno-maybe-uninitialized${_qor_wide}")

    list(APPEND QOR_INSTRUMENT_SOURCES engines/instrument/SynthModelsAvx2.cpp engines/instrument/KeysModelsAvx2.cpp
        engines/instrument/DrumModelsAvx2.cpp)
    set_source_files_properties(engines/instrument/InstrumentEngine.cpp engines/instrument/SynthModels.cpp engines/instrument/KeysModels.cpp
        engines/instrument/DrumBassModels.cpp PROPERTIES COMPILE_DEFINITIONS QOR_INSTRUMENT_AVX2)
    set_source_files_properties(engines/instrument/SynthModelsAvx2.cpp engines/instrument/KeysModelsAvx2.cpp engines/instrument/DrumModelsAvx2.cpp
        PROPERTIES COMPILE_OPTIONS "-mavx2;-ffp-contract=off${_qor_wide}")
endif()

set(QOR_TIME_SOURCES
    engines/time/TimeEngine.cpp
    engines/time/ReverbModels.cpp
    engines/time/DelayModels.cpp
    engines/time/ModulationModels.cpp
    engines/time/PitchModels.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    # The hall's modulated tank reads, the swung reads of the tape echo and the
    # flanger, the tape echo's loop and the phaser's run a second time for
    # AVX2, no fused steps.
    list(APPEND QOR_TIME_SOURCES engines/time/HallReadsAvx2.cpp engines/time/SwingReadsAvx2.cpp
        engines/time/TapeLoopAvx2.cpp engines/time/PhaserAvx2.cpp)
    set_source_files_properties(engines/time/TimeEngine.cpp engines/time/ReverbModels.cpp engines/time/DelayModels.cpp
        engines/time/ModulationModels.cpp PROPERTIES COMPILE_DEFINITIONS QOR_TIME_AVX2)
endif()

add_library(qor_dsp STATIC
    ${QOR_CATALOG_SOURCES}
    ${QOR_COLOUR_SOURCES}
    ${QOR_DYNAMICS_SOURCES}
    ${QOR_TIME_SOURCES}
    ${QOR_INSTRUMENT_SOURCES})
target_include_directories(qor_dsp PUBLIC ${CMAKE_SOURCE_DIR})
# No value changes (nothing here enables floating-point traps); it lets the
# compiler vectorise the time models' branch-free selects.
set_source_files_properties(${QOR_TIME_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-trapping-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set_source_files_properties(engines/time/HallReadsAvx2.cpp engines/time/SwingReadsAvx2.cpp engines/time/TapeLoopAvx2.cpp
        engines/time/PhaserAvx2.cpp
        PROPERTIES COMPILE_OPTIONS "-fno-trapping-math;-mavx2;-ffp-contract=off${_qor_wide}")
endif()
target_compile_options(qor_dsp PRIVATE -Wall -Wextra -Wshadow)

# The cabinet's partitioned convolution runs on the double-precision FFT library
# (Debian's libfftw3-dev; for Windows, built by scripts/mingw-libs.sh). Its
# threads library lets plans be made from any thread.
find_path(QOR_FFTW_INCLUDE fftw3.h REQUIRED)
find_library(QOR_FFTW_LIBRARY NAMES fftw3 REQUIRED)
find_library(QOR_FFTW_THREADS_LIBRARY NAMES fftw3_threads REQUIRED)
find_package(Threads REQUIRED)
target_include_directories(qor_dsp PRIVATE ${QOR_FFTW_INCLUDE})
target_link_libraries(qor_dsp PUBLIC ${QOR_FFTW_THREADS_LIBRARY} ${QOR_FFTW_LIBRARY} Threads::Threads)
