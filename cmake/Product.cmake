# The product a build fixes. Everything the host sees is read from the catalog.
set(QOR_PRODUCT_ID 25 CACHE STRING "Catalog ID of the product this build makes")

if(NOT QOR_PRODUCT_ID MATCHES "^[0-9]+$" OR QOR_PRODUCT_ID GREATER 99)
    message(FATAL_ERROR "QOR_PRODUCT_ID must be a whole number from 0 to 99, got '${QOR_PRODUCT_ID}'")
endif()

set(QOR_CATALOG_SOURCES
    ${CMAKE_SOURCE_DIR}/core/Catalog.cpp
    ${CMAKE_SOURCE_DIR}/core/CatalogDynamics.cpp
    ${CMAKE_SOURCE_DIR}/core/CatalogColour.cpp
    ${CMAKE_SOURCE_DIR}/core/CatalogTime.cpp
    ${CMAKE_SOURCE_DIR}/core/CatalogInstrument.cpp)

# The identity printer runs on the build machine, so it needs the build machine's compiler.
if(CMAKE_CROSSCOMPILING)
    find_program(QOR_HOST_CXX NAMES c++ g++ REQUIRED)
else()
    set(QOR_HOST_CXX ${CMAKE_CXX_COMPILER})
endif()

set(_identity_exe ${CMAKE_BINARY_DIR}/identity/qor-identity)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/identity)
execute_process(
    COMMAND ${QOR_HOST_CXX} -std=c++17 -O0 -I${CMAKE_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/tools/identity/PrintIdentity.cpp ${QOR_CATALOG_SOURCES}
            -o ${_identity_exe}
    RESULT_VARIABLE _identity_build
    ERROR_VARIABLE _identity_errors)
if(NOT _identity_build EQUAL 0)
    message(FATAL_ERROR "Could not build the identity printer:\n${_identity_errors}")
endif()
# Re-run configure when the catalog changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${QOR_CATALOG_SOURCES} ${CMAKE_SOURCE_DIR}/tools/identity/PrintIdentity.cpp ${CMAKE_SOURCE_DIR}/core/Catalog.h)

set(QOR_COMPANY_NAME "Qor Audio")
set(QOR_MANUFACTURER_CODE "Qorz")

# Sets <prefix>_NAME, <prefix>_CODE, <prefix>_INSTRUMENT, <prefix>_FAMILY and
# <prefix>_CATEGORIES for one product ID, read from the catalog.
function(qor_product_identity id prefix)
    execute_process(COMMAND ${_identity_exe} ${id}
        OUTPUT_VARIABLE identity OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "The identity printer failed for product ${id}")
    endif()
    string(REGEX MATCH "name=([^\n]*)" _ "${identity}")
    set(${prefix}_NAME "Qor ${CMAKE_MATCH_1}" PARENT_SCOPE)
    # A module's file name cannot hold path separators and the like ("Dynamics / EQ").
    string(REGEX REPLACE "[/\\:*?\"<>|]" "-" file_name "Qor ${CMAKE_MATCH_1}")
    set(${prefix}_FILE_NAME "${file_name}" PARENT_SCOPE)
    string(REGEX MATCH "code=([^\n]*)" _ "${identity}")
    set(${prefix}_CODE "${CMAKE_MATCH_1}" PARENT_SCOPE)
    string(REGEX MATCH "family=([^\n]*)" _ "${identity}")
    set(${prefix}_FAMILY "${CMAKE_MATCH_1}" PARENT_SCOPE)
    string(REGEX MATCH "instrument=([^\n]*)" _ "${identity}")
    set(instrument "${CMAKE_MATCH_1}")
    set(${prefix}_INSTRUMENT "${instrument}" PARENT_SCOPE)
    if(instrument)
        set(${prefix}_CATEGORIES Instrument Synth PARENT_SCOPE)
    else()
        set(${prefix}_CATEGORIES Fx PARENT_SCOPE)
    endif()
endfunction()

qor_product_identity(${QOR_PRODUCT_ID} QOR_PRIMARY)
set(QOR_PRODUCT_NAME "${QOR_PRIMARY_NAME}")
set(QOR_PRODUCT_FILE_NAME "${QOR_PRIMARY_FILE_NAME}")
set(QOR_PLUGIN_CODE "${QOR_PRIMARY_CODE}")
set(QOR_IS_INSTRUMENT "${QOR_PRIMARY_INSTRUMENT}")
set(QOR_VST3_CATEGORIES ${QOR_PRIMARY_CATEGORIES})

message(STATUS "Qor product ${QOR_PRODUCT_ID}: \"${QOR_PRODUCT_NAME}\" (${QOR_PLUGIN_CODE}, ${QOR_VST3_CATEGORIES})")
