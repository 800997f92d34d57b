# cmake -DLIBRARY=<file> [-DWITHOUT=<name>] [-DOBJDUMP=<objdump>] -P check_exports.cmake
# Fails unless the library exports exactly the gateway's twelve functions
# (less WITHOUT): its defined dynamic symbols by `nm -D`, or with OBJDUMP
# (a Windows DLL) the names of its export table.
set(expected zxAuthRequest zxAuthRequestAsync zxDlgGetRecNumber zxGetAuthReceipt
    zxGetAuthResult zxGetErrorDescription zxGetLastError zxGetOpStatus zxGetVersion
    zxGetVersionDescription zxInitInstance zxReleaseInstance)
if(WITHOUT)
  list(REMOVE_ITEM expected ${WITHOUT})
endif()

set(found)
if(OBJDUMP)
  # A Windows DLL: the names of its export table.
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump -p failed on ${LIBRARY}")
  endif()
  string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table\n" "" table "${listing}")
  string(REGEX REPLACE "\n\n.*" "" table "${table}")
  # One "[ ordinal] name" line each; the brackets must go before the text
  # becomes a list, which would not split inside them.
  string(REGEX REPLACE "[\t ]*\\[ *[0-9]+\\] ([^\n]+)" "\\1" names "${table}")
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" found "${names}")
else()
  execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm -D failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" entries "${listing}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$" "\\1;\\2" parts "${entry}")
    list(GET parts 0 kind)
    list(GET parts 1 name)
    if(NOT kind STREQUAL "T")
      message(FATAL_ERROR "unexpected export ${name} (${kind}) in ${LIBRARY}")
    endif()
    list(APPEND found ${name})
  endforeach()
endif()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${found}\nexpected:\n  ${expected}")
endif()
message(STATUS "${LIBRARY} exports: ${found}")
