# The meta-object code of a test program, made by moc from the test file alone.
#
# Each test file declares its test class and includes its own moc output ("x_test.moc").
# AUTOMOC would give moc the target's include folders, and moc would then read all of
# <QtTest> and every header the file includes, for each of the hundred test programs: a
# third of a second of processor each, and an AUTOGEN step per program besides, for code
# that depends on the file's own declarations only. Here moc reads the file with the
# compiler's predefined macros and Qt's system detection, so that an `#ifdef Q_OS_UNIX` or
# `#ifdef __linux__` around test functions comes out as the compiler sees it; a test file's
# conditions around its test class may test those macros and no others (an unknown macro
# would hide the functions it guards from QTest). `-DVANTREL_TEST_MOC_ALONE=OFF` gives the
# tests AUTOMOC again; other compilers have it anyway.

option(VANTREL_TEST_MOC_ALONE "moc a test file without reading the headers it includes" ON)
set(VANTREL_TEST_MOC_READY OFF)
if(VANTREL_TEST_MOC_ALONE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  get_target_property(qt_core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  find_file(VANTREL_QT_SYSTEM_DETECTION qsystemdetection.h
            PATHS ${qt_core_includes} PATH_SUFFIXES QtCore NO_DEFAULT_PATH)
  set(VANTREL_TEST_MOC_PREDEFS ${CMAKE_BINARY_DIR}/tests/test_moc_predefs.h)
  separate_arguments(cxx_flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${cxx_flags} -std=c++20 -dM -E -x c++ -
                  INPUT_FILE /dev/null OUTPUT_FILE ${VANTREL_TEST_MOC_PREDEFS}
                  RESULT_VARIABLE predefs_failed)
  if(VANTREL_QT_SYSTEM_DETECTION AND NOT predefs_failed)
    set(VANTREL_TEST_MOC_READY ON)
  endif()
endif()

function(vantrel_test_moc target source)
  if(NOT VANTREL_TEST_MOC_READY)
    return()
  endif()
  get_filename_component(name ${source} NAME_WE)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(output ${folder}/${name}.moc)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(
    OUTPUT ${output}
    COMMAND Qt6::moc --include ${VANTREL_TEST_MOC_PREDEFS} --include ${VANTREL_QT_SYSTEM_DETECTION}
            ${source} -o ${output}
    DEPENDS ${source} ${VANTREL_TEST_MOC_PREDEFS}
    COMMENT "Making the meta-object code of ${name}.cpp"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_source_files_properties(${output} PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${target} PRIVATE ${folder})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()
