# Run as `cmake -P` by the test of the same name. Sources are listed in their CMake files,
# not collected, so a file nobody listed would be left out of the build without a word:
# every source, header and form under FOLDERS must be named in its folder's CMakeLists.txt
# (a benchmark by its name), and every test program and support file of TEST_FOLDERS in
# tests/CMakeLists.txt.
cmake_minimum_required(VERSION 3.25)
function(names_in file out)
  file(READ ${file} listing)
  string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
  string(REGEX MATCHALL "[^ \t\r\n()\"]+" tokens "${listing}")
  set(${out} ${tokens} PARENT_SCOPE)
endfunction()

set(missing "")
foreach(folder IN LISTS FOLDERS)
  names_in(${SOURCE_DIR}/${folder}/CMakeLists.txt names)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/${folder}
       ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.ui)
  foreach(file IN LISTS files)
    string(REGEX REPLACE "\\.cpp$" "" stem ${file})
    if(NOT file IN_LIST names AND NOT (folder STREQUAL "bench" AND stem IN_LIST names))
      list(APPEND missing ${folder}/${file})
    endif()
  endforeach()
endforeach()
names_in(${SOURCE_DIR}/tests/CMakeLists.txt names)
foreach(folder IN LISTS TEST_FOLDERS)
  file(GLOB files RELATIVE ${SOURCE_DIR}/tests/${folder}
       ${SOURCE_DIR}/tests/${folder}/*_test.cpp ${SOURCE_DIR}/tests/${folder}/support/*.cpp)
  foreach(file IN LISTS files)
    if(NOT file IN_LIST names)
      list(APPEND missing tests/${folder}/${file})
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "named in no CMakeLists.txt:\n  ${listed}")
endif()
