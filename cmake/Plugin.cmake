# The VST3 module. JUCE is compiled once, into the plug-in's shared-code library
# (target QorPlugin); the module, tests and tools all link that library.
find_package(JUCE CONFIG REQUIRED)

# Plug-in formats. VST3 is always built; Linux hosts that prefer LV2 get an LV2
# bundle of every module beside it.
if(WIN32)
    set(_qor_default_formats VST3)
else()
    set(_qor_default_formats "VST3;LV2")
endif()
set(QOR_FORMATS "${_qor_default_formats}" CACHE STRING "Plug-in formats to build: VST3, or VST3;LV2 (LV2 on Linux only)")
foreach(format IN LISTS QOR_FORMATS)
    if(NOT format MATCHES "^(VST3|LV2)$")
        message(FATAL_ERROR "QOR_FORMATS: '${format}' is not a format we build (VST3, LV2)")
    endif()
endforeach()
if(NOT "VST3" IN_LIST QOR_FORMATS)
    message(FATAL_ERROR "QOR_FORMATS must contain VST3, the format every build makes")
endif()
if("LV2" IN_LIST QOR_FORMATS AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    message(FATAL_ERROR "QOR_FORMATS: LV2 is built for Linux only")
endif()
if("LV2" IN_LIST QOR_FORMATS)
    set(QOR_BUILDS_LV2 TRUE)
else()
    set(QOR_BUILDS_LV2 FALSE)
endif()

# Debian's framework reads FLAC and Ogg through the system codecs but does not
# declare them, so the audio-format code needs them linked explicitly.
if(WIN32)
    include(cmake/WindowsCodecs.cmake)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QOR_CODECS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg)
    add_library(qor_codecs INTERFACE)
    target_link_libraries(qor_codecs INTERFACE PkgConfig::QOR_CODECS)
endif()

if(QOR_IS_INSTRUMENT)
    set(_qor_instrument TRUE)
else()
    set(_qor_instrument FALSE)
endif()

juce_add_plugin(QorPlugin
    PRODUCT_NAME "${QOR_PRODUCT_FILE_NAME}"
    PLUGIN_NAME "${QOR_PRODUCT_NAME}"
    COMPANY_NAME "${QOR_COMPANY_NAME}"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE ${QOR_MANUFACTURER_CODE}
    PLUGIN_CODE ${QOR_PLUGIN_CODE}
    FORMATS VST3
    IS_SYNTH ${_qor_instrument}
    NEEDS_MIDI_INPUT ${_qor_instrument}
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES ${QOR_VST3_CATEGORIES}
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(QorPlugin PRIVATE
    core/DocumentGuard.cpp
    core/ParameterLayout.cpp
    core/PresetFiles.cpp
    core/Processor.cpp
    core/State.cpp
    editor/Editor.cpp
    editor/Illustration.cpp
    editor/Look.cpp
    editor/Panel.cpp
    editor/PanelLayout.cpp
    editor/EqualiserDisplay.cpp)

target_compile_definitions(QorPlugin
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        # Our offline host and host-level tests load modules through this same library.
        JUCE_PLUGINHOST_VST3=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1)

if(QOR_BUILDS_LV2)
    # The host-level tests load the LV2 bundles through this same library.
    target_compile_definitions(QorPlugin PUBLIC JUCE_PLUGINHOST_LV2=1)
endif()

target_link_libraries(QorPlugin
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_audio_processors
    PUBLIC
        qor_dsp
        qor_codecs
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

if(MINGW)
    # Hosts load the DLL on machines without MinGW's runtime DLLs: link the C and
    # C++ runtimes (and winpthreads) in, and ship it stripped.
    target_link_options(QorPlugin_VST3 PRIVATE -static -static-libgcc -static-libstdc++ -s)
endif()

# The shared code knows no product; only each module's entry point does.
target_sources(QorPlugin_VST3 PRIVATE core/Entry.cpp)
target_compile_definitions(QorPlugin_VST3 PRIVATE QOR_PRODUCT_ID=${QOR_PRODUCT_ID})

# Consumers of the shared code (tests, tools) see the same headers and settings
# without compiling the framework again.
set(QOR_PLUGIN_INCLUDES $<TARGET_PROPERTY:QorPlugin,INCLUDE_DIRECTORIES>)
set(QOR_PLUGIN_DEFINITIONS $<TARGET_PROPERTY:QorPlugin,COMPILE_DEFINITIONS>)

function(qor_use_shared_code target)
    target_include_directories(${target} PRIVATE ${QOR_PLUGIN_INCLUDES})
    target_compile_definitions(${target} PRIVATE ${QOR_PLUGIN_DEFINITIONS})
    target_link_libraries(${target} PRIVATE QorPlugin)
endfunction()

set(QOR_VST3_BUNDLE "${CMAKE_BINARY_DIR}/QorPlugin_artefacts/$<CONFIG>/VST3/${QOR_PRODUCT_FILE_NAME}.vst3")
