# One place for warning and sanitizer flags, and the helper that makes one
# library per subsystem from the sources in its folder.

set(TARNEX_SANITIZE "" CACHE STRING
    "Sanitizers to build with: empty, 'address,undefined' or 'thread'")

# Frame pointers stay in every build: the exception report walks them.
add_compile_options(-fno-omit-frame-pointer)
if(TARNEX_SANITIZE)
  add_compile_options(-fsanitize=${TARNEX_SANITIZE} -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARNEX_SANITIZE})
  # GCC's flow analysis gives false maybe-uninitialized reports inside the
  # standard library (std::regex, std::function) once sanitizers instrument
  # it; the plain build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(WIN32)
  # The programs and the simulator DLL carry libgcc, libstdc++ and
  # winpthread inside: no DLL beside them but the gateway's.
  add_link_options(-static)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # Tests run under Wine, in a prefix of this build folder (never ~/.wine),
    # through a script that starts a program once more when Wine could not
    # start it at all. The bitness of the prefix follows the target's.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(wine_arch win32)
    else()
      set(wine_arch win64)
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEARCH=${wine_arch}
        WINEDEBUG=-all ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
  endif()
endif()

function(tarnex_enable_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 reports -Wrestrict falsely inside std::string at -O3 (its bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# tarnex_subsystem(NAME [DEPS dep...]): a static library of every .cpp in the
# calling folder (and, for the platform, its POSIX implementation folder).
function(tarnex_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_DIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir IN LISTS ARG_EXTRA_DIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    tarnex_enable_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tarnex_version_resource(TARGET): on Windows, the program's version resource
# (its file version and description), which the program reads back.
function(tarnex_version_resource target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated/version.rc)
  endif()
endfunction()
