# Further product modules in the same configure. The framework and our code are
# compiled once, in QorPlugin's shared code; each extra module compiles only its
# entry point and the VST3 wrapper with its own identity.
#
#   -DQOR_PRODUCTS="21;22;40"   a list of IDs
#   -DQOR_PRODUCTS=colour       every product of a family (dynamics, colour, time, instrument)
#   -DQOR_PRODUCTS=all          every assigned product
set(QOR_PRODUCTS "" CACHE STRING "Further product IDs to build besides QOR_PRODUCT_ID (a list of IDs and family names, or 'all')")

# The assigned products (2 to 62) by family, as the catalog files them.
set(_qor_families dynamics colour time instrument)
foreach(id RANGE 2 62)
    qor_product_identity(${id} _qor_probe)
    list(APPEND _qor_family_${_qor_probe_FAMILY} ${id})
endforeach()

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

# Identity macros that differ between products; everything else is taken from
# the shared code so that all modules agree on the framework's settings.
set(_qor_identity_macros
    JucePlugin_Name JucePlugin_Desc JucePlugin_PluginCode JucePlugin_IsSynth JucePlugin_WantsMidiInput
    JucePlugin_Vst3Category JucePlugin_VSTCategory JucePlugin_AUMainType JucePlugin_AUExportPrefix
    JucePlugin_AUExportPrefixQuoted JucePlugin_CFBundleIdentifier JucePlugin_AAXIdentifier
    JucePlugin_ARAFactoryID JucePlugin_ARADocumentArchiveID)
list(JOIN _qor_identity_macros "|" _qor_identity_regex)

get_target_property(_qor_arch_dir QorPlugin_VST3 LIBRARY_OUTPUT_DIRECTORY)
get_filename_component(_qor_arch_dir "${_qor_arch_dir}" NAME)

foreach(id IN LISTS _qor_extra_ids)
    qor_product_identity(${id} PRODUCT)
    set(target QorProduct${id}_VST3)
    string(HEX "${PRODUCT_CODE}" code_hex)
    string(MAKE_C_IDENTIFIER "${PRODUCT_NAME}" identifier)
    list(JOIN PRODUCT_CATEGORIES "|" category_string)
    if(PRODUCT_INSTRUMENT)
        set(synth 1)
        set(vst2_category kPlugCategSynth)
    else()
        set(synth 0)
        set(vst2_category kPlugCategEffect)
    endif()

    add_library(${target} MODULE core/Entry.cpp)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:QorPlugin,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        "$<FILTER:$<TARGET_PROPERTY:QorPlugin,INTERFACE_COMPILE_DEFINITIONS>,EXCLUDE,^(${_qor_identity_regex})=>"
        QOR_PRODUCT_ID=${id}
        JucePlugin_Name="${PRODUCT_NAME}"
        JucePlugin_Desc="${PRODUCT_NAME}"
        JucePlugin_PluginCode=0x${code_hex}
        JucePlugin_IsSynth=${synth}
        JucePlugin_WantsMidiInput=${synth}
        JucePlugin_Vst3Category="${category_string}"
        JucePlugin_VSTCategory=${vst2_category}
        JucePlugin_AUMainType=0
        JucePlugin_AUExportPrefix=${identifier}AU
        JucePlugin_AUExportPrefixQuoted="${identifier}AU"
        JucePlugin_CFBundleIdentifier=com.QorAudio.${identifier}
        JucePlugin_AAXIdentifier=com.QorAudio.${identifier}
        JucePlugin_ARAFactoryID="com.QorAudio.${identifier}.factory"
        JucePlugin_ARADocumentArchiveID="com.QorAudio.${identifier}.archive")
    # LINK_ONLY: the shared code's own identity macros must not reach this module.
    target_link_libraries(${target} PRIVATE $<LINK_ONLY:QorPlugin> juce::juce_audio_plugin_client_VST3)
    set(bundle "${CMAKE_BINARY_DIR}/products/${PRODUCT_FILE_NAME}.vst3")
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME "${PRODUCT_FILE_NAME}"
        PREFIX ""
        SUFFIX .so
        LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/${_qor_arch_dir}"
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)

    list(APPEND QOR_BUILT_MODULES "${id}|${bundle}")
    list(APPEND QOR_MODULE_TARGETS ${target})
    message(STATUS "Qor product ${id}: \"${PRODUCT_NAME}\" (${PRODUCT_CODE}, ${category_string})")
endforeach()
