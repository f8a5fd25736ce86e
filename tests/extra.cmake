# The Windows-only code, cross-built with MinGW and run under wine: the port search against
# the serial device map that wine keeps, and the ANSI code page. Only where the tools are
# found.
find_program(VANTREL_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(VANTREL_WINE wine)
find_program(VANTREL_WINESERVER wineserver)
find_program(VANTREL_SOCAT socat)
# A driver of Windows-only code, cross-built from `SOURCES` into build/win32/NAME.exe and seeing
# only the include folder of `LAYER`; its path in NAME_exe. With NATIVE, the driver (the first
# source) is built for this host as well, as NAME_native linking `LAYER`, for a test to compare
# the two branches.
function(vantrel_win32_driver name)
  cmake_parse_arguments(arg "NATIVE" "LAYER;COMMENT" "SOURCES;HEADERS" ${ARGN})
  set(exe ${CMAKE_BINARY_DIR}/win32/${name}.exe)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/win32
    COMMAND ${VANTREL_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -static
            -I$<TARGET_PROPERTY:${arg_LAYER},VANTREL_LAYER_FOLDER> ${arg_SOURCES} -o ${exe}
    DEPENDS ${arg_SOURCES} ${arg_HEADERS}
    COMMENT "${arg_COMMENT}")
  add_custom_target(win32_${name} ALL DEPENDS ${exe})
  set(${name}_exe ${exe} PARENT_SCOPE)
  if(arg_NATIVE)
    list(GET arg_SOURCES 0 driver)
    add_executable(${name}_native ${driver})
    target_link_libraries(${name}_native PRIVATE ${arg_LAYER})
    set_target_properties(${name}_native PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
endfunction()

# A test of a driver under wine: its script given ARGN, then the shared wine prefix.
function(vantrel_wine_test name script)
  add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/${script} ${ARGN}
                                ${CMAKE_BINARY_DIR}/win32/wineprefix)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine)
endfunction()

if(VANTREL_MINGW_CXX AND VANTREL_WINE AND VANTREL_WINESERVER AND VANTREL_SOCAT)
  vantrel_win32_driver(port_list LAYER vantrel_link
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/win32/port_list_main.cpp
            ${CMAKE_SOURCE_DIR}/src/link/port_search_win32.cpp
    HEADERS ${CMAKE_SOURCE_DIR}/src/link/port_search_win32.h
    COMMENT "Cross-building the Windows port search test driver")
  vantrel_wine_test(win32_port_list_test port_list_test.sh ${port_list_exe})

  # The code-page conversion, built for Windows and for this host from the same driver;
  # the test compares what the two print.
  vantrel_win32_driver(codepage NATIVE LAYER vantrel_core
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/win32/codepage_main.cpp
            ${CMAKE_SOURCE_DIR}/src/core/codepage.cpp
    HEADERS ${CMAKE_SOURCE_DIR}/src/core/codepage.h
    COMMENT "Cross-building the Windows code-page test driver")
  vantrel_wine_test(win32_codepage_test codepage_test.sh ${codepage_exe}
                    $<TARGET_FILE:codepage_native>)

  # The site lock's system calls, built for Windows and for this host from the same driver.
  vantrel_win32_driver(lock_file NATIVE LAYER vantrel_link
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/win32/lock_file_main.cpp
            ${CMAKE_SOURCE_DIR}/src/link/lock_file_win32.cpp
    HEADERS ${CMAKE_SOURCE_DIR}/src/link/lock_file.h
    COMMENT "Cross-building the Windows lock file test driver")
  vantrel_wine_test(win32_lock_file_test lock_file_test.sh ${lock_file_exe}
                    $<TARGET_FILE:lock_file_native>)
else()
  message(WARNING "The Windows port search, code-page and lock file tests are left out: they need x86_64-w64-mingw32-g++, "
                  "wine, wineserver and socat (bash scripts/deps.sh --test installs them).")
endif()
