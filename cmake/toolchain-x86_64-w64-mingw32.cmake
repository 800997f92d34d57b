# 64-bit Windows, built and tested beside the 32-bit one.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TARNEX_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
