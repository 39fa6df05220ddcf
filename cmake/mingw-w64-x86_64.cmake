# Cross-compiles for Windows x64 with Debian's MinGW-w64 (POSIX threads, so
# that std::thread and std::mutex work) and runs the tests under Wine.
# Libraries come from .deps/windows (scripts/setup-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_ASM_COMPILER ${_triple}-gcc-posix)

get_filename_component(_repo "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(TESSEL_WINDOWS_DEPS "${_repo}/.deps/windows" CACHE PATH "Libraries built for Windows by scripts/setup-windows.sh")
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} "${TESSEL_WINDOWS_DEPS}/${_triple}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the cross-built libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TESSEL_WINDOWS_DEPS}/${_triple}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One self-contained executable: no libstdc++/libgcc/winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${_repo}/scripts/wine-run.sh")
