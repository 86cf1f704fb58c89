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

# The shipped DLL carries no symbols. They stay in the build folder (symbols/), where a debugger
# finds them through the link the DLL keeps to that file's name and checksum.
find_program(TF_WIN_OBJCOPY NAMES ${TF_MINGW_TRIPLE}-objcopy REQUIRED)
set(tf_vst3_symbols_dir "${CMAKE_BINARY_DIR}/symbols")
set(tf_vst3_symbols "${tf_vst3_symbols_dir}/TF-RK Bus Comp.vst3.debug")
add_custom_command(TARGET TfrkBusComp_VST3 POST_BUILD
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${tf_vst3_symbols_dir}"
  COMMAND "${TF_WIN_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:TfrkBusComp_VST3>" "${tf_vst3_symbols}"
  COMMAND "${TF_WIN_OBJCOPY}" --strip-all "--add-gnu-debuglink=${tf_vst3_symbols}" "$<TARGET_FILE:TfrkBusComp_VST3>"
  VERBATIM)
