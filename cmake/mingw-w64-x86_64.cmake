# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# Libraries are looked for in MinGW's own tree and in the folders KETTRO_WINDOWS_PREFIXES lists
# (the dependencies scripts/windows.sh builds from Debian's sources); programs are Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KETTRO_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX thread model: GCC 12's win32 model has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${KETTRO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KETTRO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KETTRO_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KETTRO_MINGW_TRIPLE} ${KETTRO_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees MinGW's packages and those of the prefixes, never the host's.
set(kettro_pkg_config_dirs /usr/${KETTRO_MINGW_TRIPLE}/lib/pkgconfig)
foreach(prefix IN LISTS KETTRO_WINDOWS_PREFIXES)
    list(APPEND kettro_pkg_config_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(REPLACE ";" ":" kettro_pkg_config_dirs "${kettro_pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${kettro_pkg_config_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
# The C and C++ runtimes and the thread library linked in: a program needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 7 and later.
add_compile_definitions(_WIN32_WINNT=0x0601)
# Static libraries only (MinGW's zlib comes as both): nothing to ship beside the programs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# MinGW's zlib comes with an import library ending in .a as well: the static one is asked for.
set(ZLIB_USE_STATIC_LIBS ON)
