# 32-bit Windows, the build that ships: the gateway library is a 32-bit DLL.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TARNEX_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
