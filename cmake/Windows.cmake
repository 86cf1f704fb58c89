# The Windows x64 build, cross-compiled with cmake/mingw-w64-x86_64.cmake (see
# scripts/build-windows.sh). What the Linux build takes from the system comes from Debian's
# MinGW packages and from the static libraries scripts/windows-deps.sh cross-builds into
# TF_WIN_DEPS_PREFIX.

# JUCE's image formats; Debian's JUCE leaves its bundled copies out on every platform.
find_path(TF_WIN_DEPS_INCLUDE png.h jpeglib.h REQUIRED)
find_library(TF_WIN_PNG NAMES libpng16.a libpng.a REQUIRED)
find_library(TF_WIN_JPEG NAMES libjpeg.a REQUIRED)
find_library(TF_WIN_ZLIB NAMES libz.a REQUIRED)
target_include_directories(TfrkBusComp PUBLIC "${TF_WIN_DEPS_INCLUDE}")
target_link_libraries(TfrkBusComp PUBLIC "${TF_WIN_PNG}" "${TF_WIN_JPEG}" "${TF_WIN_ZLIB}")

# libsodium is linked in, so its headers must not declare its functions as DLL imports.
target_compile_definitions(TfrkBusComp PUBLIC SODIUM_STATIC)

# Our code and JUCE's are both large: a single object would pass COFF's section limit.
target_compile_options(TfrkBusComp PUBLIC -Wa,-mbig-obj)
