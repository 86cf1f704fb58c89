# Cross-builds the Windows x64 plug-in with Debian's MinGW-w64 (posix threads, for std::thread
# and std::mutex). Everything the DLL and the test programs need from the compiler's runtime is
# linked in, so they load with Windows' own DLLs only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TF_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TF_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TF_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TF_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TF_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB ${TF_MINGW_TRIPLE}-gcc-ranlib-posix)

# The cross-built libraries (scripts/windows-deps.sh) sit in the build folder beside MinGW's own.
set(TF_WIN_DEPS_PREFIX "" CACHE PATH "Prefix of the cross-built libsodium, libpng and libjpeg")
set(CMAKE_FIND_ROOT_PATH /usr/${TF_MINGW_TRIPLE} ${TF_WIN_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package and its juceaide are the build machine's (Debian's juce-modules-source).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")

# GCC cannot align Win64 stack frames to 32 bytes, yet spills AVX registers with aligned moves
# (GCC bug 54412); the assembler turns every aligned vector move into an unaligned one.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# pkg-config reads only the cross-built libraries' and MinGW's own package files. (CMake's
# compiler checks read this file again without the prefix.)
if(TF_WIN_DEPS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${TF_WIN_DEPS_PREFIX}/lib/pkgconfig:/usr/${TF_MINGW_TRIPLE}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh")
