# The Windows-only code, cross-built with MinGW and run under wine: the port search against
# the serial device map that wine keeps, and the ANSI code page. Only where the tools are
# found.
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
            -I$<TARGET_PROPERTY:vantrel_link,VANTREL_LAYER_FOLDER> ${port_list_sources} -o ${port_list_exe}
    DEPENDS ${port_list_sources} ${CMAKE_SOURCE_DIR}/src/link/port_search_win32.h
    COMMENT "Cross-building the Windows port search test driver")
  add_custom_target(win32_port_list ALL DEPENDS ${port_list_exe})
  add_test(NAME win32_port_list_test
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/port_list_test.sh ${port_list_exe}
                   ${CMAKE_BINARY_DIR}/win32/wineprefix)
  set_tests_properties(win32_port_list_test PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine)

  # The code-page conversion, built for Windows and for this host from the same driver;
  # the test compares what the two print.
  set(codepage_exe ${CMAKE_BINARY_DIR}/win32/codepage.exe)
  set(codepage_sources
      ${CMAKE_CURRENT_SOURCE_DIR}/win32/codepage_main.cpp
      ${CMAKE_SOURCE_DIR}/src/core/codepage.cpp)
  add_custom_command(
    OUTPUT ${codepage_exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/win32
    COMMAND ${VANTREL_MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -static
            -I$<TARGET_PROPERTY:vantrel_core,VANTREL_LAYER_FOLDER> ${codepage_sources} -o ${codepage_exe}
    DEPENDS ${codepage_sources} ${CMAKE_SOURCE_DIR}/src/core/codepage.h
    COMMENT "Cross-building the Windows code-page test driver")
  add_custom_target(win32_codepage ALL DEPENDS ${codepage_exe})
  add_executable(codepage_native win32/codepage_main.cpp)
  target_link_libraries(codepage_native PRIVATE vantrel_core)
  add_test(NAME win32_codepage_test
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win32/codepage_test.sh ${codepage_exe}
                   $<TARGET_FILE:codepage_native> ${CMAKE_BINARY_DIR}/win32/wineprefix)
  set_tests_properties(win32_codepage_test PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine)
else()
  message(WARNING "The Windows port search and code-page tests are left out: they need x86_64-w64-mingw32-g++, "
                  "wine, wineserver and socat (bash scripts/deps.sh --test installs them).")
endif()
