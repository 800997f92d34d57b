# The part the two MinGW-w64 toolchain files share; they set
# TARNEX_MINGW_TRIPLET first. The compilers are Debian's "posix" variants:
# std::thread and std::mutex need their winpthread threading model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TARNEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNEX_MINGW_TRIPLET}-windres)

# pugixml, GoogleTest and the Boost headers built or linked for the target by
# scripts/deps.sh; never the host's /usr/include, whose glibc headers must
# not mix in.
set(TARNEX_WINDOWS_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/deps/${TARNEX_MINGW_TRIPLET}"
    CACHE PATH "Prefix of the target's dependencies (scripts/deps.sh --windows)")
set(CMAKE_FIND_ROOT_PATH /usr/${TARNEX_MINGW_TRIPLET} ${TARNEX_WINDOWS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
