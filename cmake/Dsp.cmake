# Catalog and engines: plain C++, no framework, so they build and test fast.
# Each family lists its own files.
set(QOR_COLOUR_SOURCES
    engines/colour/ColourEngine.cpp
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
    engines/dynamics/FilterModels.cpp)

set(QOR_TIME_SOURCES
    engines/time/TimeEngine.cpp
    engines/time/ReverbModels.cpp
    engines/time/DelayModels.cpp
    engines/time/ModulationModels.cpp
    engines/time/PitchModels.cpp)

set(QOR_INSTRUMENT_SOURCES
    engines/instrument/InstrumentEngine.cpp
    engines/instrument/Voices.cpp
    engines/instrument/SynthModels.cpp
    engines/instrument/KeysModels.cpp
    engines/instrument/DrumBassModels.cpp)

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
target_compile_options(qor_dsp PRIVATE -Wall -Wextra -Wshadow)
