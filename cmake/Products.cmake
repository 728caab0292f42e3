# Further product modules in the same configure, and the LV2 bundle of every
# module. The framework and our code are compiled once, in QorPlugin's shared
# code; a further VST3 module compiles only its entry point (the VST3 wrapper is
# compiled once per kind, effect or instrument, and reads the module's name and
# code from the entry point), an LV2 bundle its entry point and the LV2 wrapper.
#
#   -DQOR_PRODUCTS="21;22;40"   a list of IDs
#   -DQOR_PRODUCTS=colour       every product of a family (dynamics, colour, time, instrument)
#   -DQOR_PRODUCTS=all          every assigned product
set(QOR_PRODUCTS "" CACHE STRING "Further product IDs to build besides QOR_PRODUCT_ID (a list of IDs and family names, or 'all')")

# The assigned products (2 to 62) by family, as the catalog files them.
# The scripts read the same list from products.tsv (ID, family, name).
set(_qor_families dynamics colour time instrument)
set(_qor_catalog_table "")
foreach(id RANGE 2 62)
    qor_product_identity(${id} _qor_probe)
    list(APPEND _qor_family_${_qor_probe_FAMILY} ${id})
    string(APPEND _qor_catalog_table "${id}\t${_qor_probe_FAMILY}\t${_qor_probe_NAME}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/products.tsv "${_qor_catalog_table}")

set(_qor_extra_ids)
foreach(entry IN LISTS QOR_PRODUCTS)
    if(entry IN_LIST _qor_families)
        list(APPEND _qor_extra_ids ${_qor_family_${entry}})
    elseif(entry STREQUAL "all")
        foreach(id RANGE 2 62)
            list(APPEND _qor_extra_ids ${id})
        endforeach()
    elseif(entry MATCHES "^[0-9]+$" AND NOT entry GREATER 99)
        list(APPEND _qor_extra_ids ${entry})
    else()
        message(FATAL_ERROR "QOR_PRODUCTS: '${entry}' is not a product ID from 0 to 99, a family (${_qor_families}) or 'all'")
    endif()
endforeach()
list(REMOVE_DUPLICATES _qor_extra_ids)
list(REMOVE_ITEM _qor_extra_ids ${QOR_PRODUCT_ID})
if(WIN32 AND _qor_extra_ids)
    message(FATAL_ERROR "QOR_PRODUCTS is for Linux builds; a Windows build makes the one product QOR_PRODUCT_ID chooses")
endif()

# The shared code's definitions that belong to one module or one format; each
# module sets its own. Everything else is taken from the shared code so that
# all modules agree on the framework's settings.
set(_qor_identity_macros
    JucePlugin_Name JucePlugin_Desc JucePlugin_PluginCode JucePlugin_IsSynth JucePlugin_WantsMidiInput
    JucePlugin_Vst3Category JucePlugin_VSTCategory JucePlugin_AUMainType JucePlugin_AUExportPrefix
    JucePlugin_AUExportPrefixQuoted JucePlugin_CFBundleIdentifier JucePlugin_AAXIdentifier
    JucePlugin_ARAFactoryID JucePlugin_ARADocumentArchiveID JucePlugin_LV2URI
    JucePlugin_Build_[A-Za-z0-9]+)
list(JOIN _qor_identity_macros "|" _qor_identity_regex)
set(_qor_shared_definitions
    "$<FILTER:$<TARGET_PROPERTY:QorPlugin,INTERFACE_COMPILE_DEFINITIONS>,EXCLUDE,^(${_qor_identity_regex})=>")
get_target_property(_qor_modules_dir juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_qor_client_dir "${_qor_modules_dir}/juce_audio_plugin_client")

# Stable LV2 identifiers: the vendor and the product's plug-in code, never the
# version, so that hosts find a saved session's plug-in after an update.
set(QOR_LV2_URI_PREFIX "urn:qor-audio:lv2:")

# Definitions every wrapper needs for one format (VST3 or LV2) and one kind.
function(_qor_format_definitions out format instrument)
    set(defs)
    foreach(flag AAX AU AUv3 LV2 Standalone Unity VST VST3)
        if(flag STREQUAL format)
            list(APPEND defs JucePlugin_Build_${flag}=1)
        else()
            list(APPEND defs JucePlugin_Build_${flag}=0)
        endif()
    endforeach()
    if(instrument)
        list(APPEND defs JucePlugin_IsSynth=1 JucePlugin_WantsMidiInput=1 "JucePlugin_Vst3Category=\"Instrument|Synth\""
                         JucePlugin_VSTCategory=kPlugCategSynth)
    else()
        list(APPEND defs JucePlugin_IsSynth=0 JucePlugin_WantsMidiInput=0 "JucePlugin_Vst3Category=\"Fx\""
                         JucePlugin_VSTCategory=kPlugCategEffect)
    endif()
    # Unused by the formats we build, but the wrapper's settings check wants them defined.
    list(APPEND defs JucePlugin_AUMainType=0 JucePlugin_AUExportPrefix=QorAU JucePlugin_AUExportPrefixQuoted="QorAU"
                     JucePlugin_CFBundleIdentifier=com.QorAudio.Qor JucePlugin_AAXIdentifier=com.QorAudio.Qor
                     JucePlugin_ARAFactoryID="com.QorAudio.factory" JucePlugin_ARADocumentArchiveID="com.QorAudio.archive")
    set(${out} ${defs} PARENT_SCOPE)
endfunction()

function(_qor_module_properties target)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
    # LINK_ONLY: the shared code's own identity macros must not reach this module.
    target_link_libraries(${target} PRIVATE $<LINK_ONLY:QorPlugin>)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        SUFFIX .so
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# The VST3 wrapper, once per kind. Its name and plug-in code are the module's
# run-time constants (core/ModuleIdentity.h), defined by each module's entry point.
foreach(kind effect instrument)
    set(target qor_vst3_wrapper_${kind})
    # Compiled only when a further module of its kind is built.
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${_qor_client_dir}/juce_audio_plugin_client_VST3.cpp)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:QorPlugin,INCLUDE_DIRECTORIES>)
    if(kind STREQUAL "instrument")
        _qor_format_definitions(format_definitions VST3 TRUE)
    else()
        _qor_format_definitions(format_definitions VST3 FALSE)
    endif()
    target_compile_definitions(${target} PRIVATE
        ${_qor_shared_definitions}
        ${format_definitions}
        JucePlugin_Name=qorModuleName
        JucePlugin_Desc=qorModuleName
        JucePlugin_PluginCode=qorModulePluginCode)
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/core/ModuleIdentity.h)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endforeach()

# The LV2 wrapper takes its URI from the command line; the header it includes
# for it is left empty.
set(_qor_lv2_defines_dir ${CMAKE_BINARY_DIR}/generated/lv2)
# (Written only when it changes, so that a new configure rebuilds nothing.)
file(CONFIGURE OUTPUT ${_qor_lv2_defines_dir}/JuceLV2Defines.h
    CONTENT "#pragma once\n// Each Qor LV2 module defines JucePlugin_LV2URI on its compiler's command line.\n")

# Every module this configure builds, as "id|format|bundle|target" entries.
set(QOR_BUILT_MODULES "${QOR_PRODUCT_ID}|VST3|${QOR_VST3_BUNDLE}|QorPlugin_VST3")
set(QOR_MODULE_TARGETS QorPlugin_VST3)

get_target_property(_qor_arch_dir QorPlugin_VST3 LIBRARY_OUTPUT_DIRECTORY)
get_filename_component(_qor_arch_dir "${_qor_arch_dir}" NAME)

# A further VST3 module: the entry point and the wrapper of its kind.
function(qor_add_vst3_module id)
    qor_product_identity(${id} PRODUCT)
    set(target QorProduct${id}_VST3)
    string(HEX "${PRODUCT_CODE}" code_hex)
    if(PRODUCT_INSTRUMENT)
        set(kind instrument)
    else()
        set(kind effect)
    endif()
    add_library(${target} MODULE core/Entry.cpp $<TARGET_OBJECTS:qor_vst3_wrapper_${kind}>)
    target_compile_definitions(${target} PRIVATE
        QOR_PRODUCT_ID=${id}
        QOR_MODULE_NAME="${PRODUCT_NAME}"
        QOR_MODULE_CODE=0x${code_hex})
    _qor_module_properties(${target})
    set(bundle "${CMAKE_BINARY_DIR}/products/${PRODUCT_FILE_NAME}.vst3")
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "${PRODUCT_FILE_NAME}"
        LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/${_qor_arch_dir}")
    set(QOR_BUILT_MODULES ${QOR_BUILT_MODULES} "${id}|VST3|${bundle}|${target}" PARENT_SCOPE)
    set(QOR_MODULE_TARGETS ${QOR_MODULE_TARGETS} ${target} PARENT_SCOPE)
    message(STATUS "Qor product ${id}: \"${PRODUCT_NAME}\" (${PRODUCT_CODE}, ${PRODUCT_CATEGORIES})")
endfunction()

# The LV2 bundle of a product: the entry point and the LV2 wrapper with the
# product's identity; the framework's helper then writes the bundle's manifest
# by asking the built plug-in.
function(qor_add_lv2_module id target bundle_folder)
    qor_product_identity(${id} PRODUCT)
    string(HEX "${PRODUCT_CODE}" code_hex)
    _qor_format_definitions(format_definitions LV2 ${PRODUCT_INSTRUMENT})
    add_library(${target} MODULE core/Entry.cpp ${_qor_client_dir}/juce_audio_plugin_client_LV2.cpp)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:QorPlugin,INCLUDE_DIRECTORIES> ${_qor_lv2_defines_dir})
    target_compile_definitions(${target} PRIVATE
        ${_qor_shared_definitions}
        ${format_definitions}
        QOR_PRODUCT_ID=${id}
        JucePlugin_Name="${PRODUCT_NAME}"
        JucePlugin_Desc="${PRODUCT_NAME}"
        JucePlugin_PluginCode=0x${code_hex}
        JucePlugin_LV2URI="${QOR_LV2_URI_PREFIX}${PRODUCT_CODE}")
    _qor_module_properties(${target})
    set(bundle "${bundle_folder}/${PRODUCT_FILE_NAME}.lv2")
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "${PRODUCT_FILE_NAME}"
        LIBRARY_OUTPUT_DIRECTORY "${bundle}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND juce::juce_lv2_helper "$<TARGET_FILE:${target}>"
        VERBATIM)
    set(QOR_BUILT_MODULES ${QOR_BUILT_MODULES} "${id}|LV2|${bundle}|${target}" PARENT_SCOPE)
    set(QOR_MODULE_TARGETS ${QOR_MODULE_TARGETS} ${target} PARENT_SCOPE)
endfunction()

if(QOR_BUILDS_LV2)
    qor_add_lv2_module(${QOR_PRODUCT_ID} QorPlugin_LV2 "${CMAKE_BINARY_DIR}/QorPlugin_artefacts/$<CONFIG>/LV2")
endif()
foreach(id IN LISTS _qor_extra_ids)
    qor_add_vst3_module(${id})
    if(QOR_BUILDS_LV2)
        # A folder of its own: LV2 hosts read every bundle in a folder they are pointed at.
        qor_product_identity(${id} PRODUCT)
        qor_add_lv2_module(${id} QorProduct${id}_LV2 "${CMAKE_BINARY_DIR}/products/lv2/${PRODUCT_CODE}")
    endif()
endforeach()

# One target per product for building just what a user asks for (scripts/install.sh),
# and a list of what this configure builds for the scripts (modules.tsv: ID, format,
# bundle, target).
set(_qor_manifest "")
set(_qor_product_ids)
foreach(entry IN LISTS QOR_BUILT_MODULES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 id)
    list(GET parts 1 format)
    list(GET parts 2 bundle)
    list(GET parts 3 target)
    if(NOT TARGET qor_product_${id})
        add_custom_target(qor_product_${id})
        list(APPEND _qor_product_ids ${id})
    endif()
    add_dependencies(qor_product_${id} ${target})
    string(APPEND _qor_manifest "${id}\t${format}\t${bundle}\t${target}\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/modules.tsv CONTENT "${_qor_manifest}")
