# Cross-build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The top-level CMakeLists.txt sees WIN32 and builds the VST3 only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVANDEL_MINGW_PREFIX x86_64-w64-mingw32)

# The posix thread model: the win32 one has no std::thread or std::mutex.
set(CMAKE_C_COMPILER   ${ORVANDEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANDEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${ORVANDEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANDEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework is platform-neutral source; its package lives outside the
# mingw root, so it is named explicitly. Its helper program (juceaide) is the
# Linux build from the same package and runs on the build machine.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Debian's JUCE CMake package")

# Link the compiler's own runtimes (libgcc, libstdc++, winpthreads) and zlib
# statically, so the DLL and the test programs import only system DLLs.
set(ORVANDEL_MINGW_STATIC_FLAGS "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ORVANDEL_MINGW_STATIC_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ORVANDEL_MINGW_STATIC_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT    "${ORVANDEL_MINGW_STATIC_FLAGS}")
# The static runtimes bring their debugging sections along: a released
# plug-in drops them.
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
