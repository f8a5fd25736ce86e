# The layers' direction, held by the build: a source of each library that includes a header
# of a layer it does not link must not compile. Each row: test name, the library the source
# belongs to, a header of a layer that library does not link. The sources are built only by
# their test (outside `all`), which passes when the compiler reports that header missing.
foreach(row
    "core_sees_no_link|vantrel_core|link/line_loss.h"
    "link_sees_no_jobs|vantrel_link|jobs/job_outcome.h"
    "jobs_sees_no_texts|vantrel_jobs|texts/port_texts.h"
    "texts_sees_no_app|vantrel_texts|app/window_messages.h"
    "app_sees_no_cli|vantrel_app|cli/output/exit_codes.h")
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 library)
  list(GET fields 2 header)
  # A header that does not exist would be "missing" for any library: the row would prove
  # nothing.
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${header})
    message(FATAL_ERROR "tests/layers.cmake: ${header} is no header under src/")
  endif()
  set(target layers_${name})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/layers/${name}.cpp)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/layers/includes_header.cpp.in ${source} @ONLY)
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${target} PRIVATE ${library})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_test(NAME ${target}_test
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
  string(REPLACE "." "\\." header_pattern "${header}")
  # GCC: "link/line_loss.h: No such file or directory"; Clang: "'link/line_loss.h' file not found".
  # One at a time: each runs the build tool on the tree, which checks the generated files of
  # the library it links.
  set_tests_properties(${target}_test PROPERTIES TIMEOUT 300 RESOURCE_LOCK build_tree
    PASS_REGULAR_EXPRESSION "${header_pattern}'?:? (No such file|file not found)")
endforeach()
