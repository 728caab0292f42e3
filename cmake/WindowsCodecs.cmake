# Static MinGW builds of the codec and image libraries (scripts/mingw-libs.sh),
# plus MinGW's own static zlib. Static archives only: the module must not pull
# in DLLs that a Windows machine does not have.
set(_qor_static_libs vorbisenc vorbisfile vorbis ogg FLAC png16 jpeg z)
add_library(qor_codecs INTERFACE)
foreach(lib IN LISTS _qor_static_libs)
    find_library(QOR_MINGW_LIB_${lib} NAMES lib${lib}.a REQUIRED)
    target_link_libraries(qor_codecs INTERFACE ${QOR_MINGW_LIB_${lib}})
endforeach()
find_path(QOR_MINGW_CODEC_INCLUDES FLAC/all.h REQUIRED)
target_include_directories(qor_codecs INTERFACE ${QOR_MINGW_CODEC_INCLUDES})
# The FLAC headers declare DLL imports unless told the library is static.
target_compile_definitions(qor_codecs INTERFACE FLAC__NO_DLL)
