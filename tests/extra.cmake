# The Windows port search, cross-built with MinGW and run under wine against the serial
# device map that wine keeps. Only where the tools are found.
find_program(VANTREL_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(VANTREL_WINE wine)
find_program(VANTREL_WINESERVER wineserver)
find_program(VANTREL_SOCAT socat)
if(VANTREL_MINGW_CXX AND VANTREL_WINE AND VANTREL_WINESERVER AND VANTREL_SOCAT)
  set(port_list_exe ${CMAKE_BINARY_DIR}/win32/port_list.exe)
  set(port_list_sources
      ${CMAKE_CURRENT_SOURCE_DIR}/win32/port_list_main.cpp
      ${CMAKE_SOURCE_DIR}/src/link/port_search_win32.cpp)
  add_custom_command(
    OUTPUT ${port_list_exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/win32
    COMMAND ${VANTREL_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -static
            -I${CMAKE_SOURCE_DIR}/src ${port_list_sources} -o ${port_list_exe}
    DEPENDS ${port_list_sources} ${CMAKE_SOURCE_DIR}/src/link/port_search_win32.h
    COMMENT "Cross-building the Windows port search test driver")
  add_custom_target(win32_port_list ALL DEPENDS ${port_list_exe})
  add_test(NAME win32_port_list_test
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/port_list_test.sh ${port_list_exe}
                   ${CMAKE_BINARY_DIR}/win32/wineprefix)
  set_tests_properties(win32_port_list_test PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine)
else()
  message(WARNING "The Windows port search test is left out: it needs x86_64-w64-mingw32-g++, "
                  "wine, wineserver and socat (bash scripts/deps.sh --test installs them).")
endif()
