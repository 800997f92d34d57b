# cmake -DLIBRARY=<file> [-DWITHOUT=<name>] -P check_exports.cmake
# Fails unless `nm -D` lists exactly the gateway's twelve functions (less
# WITHOUT) as the library's defined dynamic symbols.
set(expected zxAuthRequest zxAuthRequestAsync zxDlgGetRecNumber zxGetAuthReceipt
    zxGetAuthResult zxGetErrorDescription zxGetLastError zxGetOpStatus zxGetVersion
    zxGetVersionDescription zxInitInstance zxReleaseInstance)
if(WITHOUT)
  list(REMOVE_ITEM expected ${WITHOUT})
endif()

execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm -D failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] [^\n]+" entries "${listing}")
set(found)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$" "\\1;\\2" parts "${entry}")
  list(GET parts 0 kind)
  list(GET parts 1 name)
  if(NOT kind STREQUAL "T")
    message(FATAL_ERROR "unexpected export ${name} (${kind}) in ${LIBRARY}")
  endif()
  list(APPEND found ${name})
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${found}\nexpected:\n  ${expected}")
endif()
message(STATUS "${LIBRARY} exports: ${found}")
