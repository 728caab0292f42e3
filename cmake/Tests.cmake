find_package(GTest REQUIRED)
include(GoogleTest)

# Framework-free: catalog and engines only; builds in seconds.
add_executable(qor_dsp_tests
    tests/core/CatalogTests.cpp
    tests/engines/colour/ColourEngineTests.cpp
    tests/engines/colour/CoilMantleTests.cpp
    tests/engines/colour/TapeTests.cpp
    tests/engines/colour/DriveTests.cpp
    tests/engines/colour/VoiceTests.cpp
    tests/engines/colour/AmpCabinetTests.cpp
    tests/engines/ModelTests.cpp)
target_link_libraries(qor_dsp_tests PRIVATE qor_dsp GTest::gtest GTest::gtest_main)
gtest_discover_tests(qor_dsp_tests DISCOVERY_TIMEOUT 60)

# The processor and its framework glue, linked against the plug-in's shared code.
add_executable(qor_core_tests
    tests/TestMain.cpp
    tests/core/ProcessorTests.cpp
    tests/core/ProcessingPassTests.cpp
    tests/core/StateTests.cpp
    tests/core/PresetFilesTests.cpp)
qor_use_shared_code(qor_core_tests)
target_link_libraries(qor_core_tests PRIVATE GTest::gtest)
gtest_discover_tests(qor_core_tests DISCOVERY_TIMEOUT 60)

# Loads the built module through the framework's VST3 hosting, as a DAW would.
add_executable(qor_host_tests tests/TestMain.cpp tests/host/HostedModuleTests.cpp)
qor_use_shared_code(qor_host_tests)
target_link_libraries(qor_host_tests PRIVATE qor_hosting GTest::gtest)
target_compile_definitions(qor_host_tests PRIVATE
    QOR_VST3_BUNDLE_PATH="${QOR_VST3_BUNDLE}"
    QOR_RENDER_TOOL_PATH="$<TARGET_FILE:qor-render>")
add_dependencies(qor_host_tests QorPlugin_VST3 qor-render)
gtest_discover_tests(qor_host_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The editor: layout, look, panel drawing and the window's controls. Some of it
# opens windows, so it runs with a display (a private Xvfb when there is none).
add_executable(qor_editor_tests
    tests/TestMain.cpp
    tests/editor/PanelLayoutTests.cpp
    tests/editor/EditorTests.cpp)
qor_use_shared_code(qor_editor_tests)
target_link_libraries(qor_editor_tests PRIVATE qor_hosting GTest::gtest)
set_target_properties(qor_editor_tests PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/editor/with-display.sh)
gtest_discover_tests(qor_editor_tests DISCOVERY_TIMEOUT 60)

# Opening and closing editors, dialogs included, must neither leak nor touch freed memory.
find_program(QOR_VALGRIND valgrind)
if(QOR_VALGRIND)
    add_test(NAME EditorLifecycle.UnderValgrind
        COMMAND ${CMAKE_SOURCE_DIR}/tests/editor/with-display.sh ${QOR_VALGRIND} --leak-check=full
                --errors-for-leak-kinds=definite --error-exitcode=9 $<TARGET_FILE:qor_editor_tests>
                --gtest_filter=EditorLifecycle.*:*Dialog*)
    set_tests_properties(EditorLifecycle.UnderValgrind PROPERTIES TIMEOUT 600 LABELS valgrind)
endif()
