# Loading a built module through the framework's VST3 hosting, shared by the
# offline renderer and the host-level tests.
add_library(qor_hosting STATIC tools/hosting/HostedModule.cpp tools/hosting/QuietX11.cpp)
qor_use_shared_code(qor_hosting)
target_include_directories(qor_hosting PUBLIC ${CMAKE_SOURCE_DIR})
if(NOT WIN32)
    find_package(X11 REQUIRED)
    target_link_libraries(qor_hosting PUBLIC X11::X11)
endif()

# Offline host: renders a WAV file (or a generated signal) through a built module.
add_executable(qor-render tools/render/Render.cpp)
qor_use_shared_code(qor-render)
target_link_libraries(qor-render PRIVATE qor_hosting)
if(MINGW)
    # Runs on machines (and under Wine) without MinGW's runtime DLLs.
    target_link_options(qor-render PRIVATE -static -static-libgcc -static-libstdc++)
endif()

# Loads an impulse-response file into a processor and writes the resulting state.
add_executable(qor-ir tools/ir/LoadImpulse.cpp)
qor_use_shared_code(qor-ir)
if(MINGW)
    target_link_options(qor-ir PRIVATE -static -static-libgcc -static-libstdc++)
endif()

# Golden renders: what renders and compares them (shared with the host-level
# tests) and the tool that writes them (scripts/golden.sh).
add_library(qor_golden STATIC tools/golden/Golden.cpp)
qor_use_shared_code(qor_golden)
target_link_libraries(qor_golden PUBLIC qor_hosting)
add_executable(qor-golden tools/golden/MakeGolden.cpp)
qor_use_shared_code(qor-golden)
target_link_libraries(qor-golden PRIVATE qor_golden)
