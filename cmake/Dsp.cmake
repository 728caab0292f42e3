# Catalog and engines: plain C++, no framework, so they build and test fast.
add_library(qor_dsp STATIC
    ${QOR_CATALOG_SOURCES}
    engines/colour/ColourEngine.cpp
    engines/colour/TapeModels.cpp
    engines/colour/DriveModels.cpp
    engines/colour/VoiceModels.cpp
    engines/colour/AmpModels.cpp)
target_include_directories(qor_dsp PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(qor_dsp PRIVATE -Wall -Wextra -Wshadow)
