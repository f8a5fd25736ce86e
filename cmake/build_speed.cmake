# What keeps a clean build of the whole tree (every test, benchmark and fuzz replay) short
# on a two-core machine: ccache when it is installed, lld when the compiler can link with
# it, precompiled headers of Qt and the standard library shared by the targets whose flags
# allow it, unity batches, lighter debug information for the tests and no tracking of
# variables' assignments (cmake/test_moc.cmake does the tests' moc). Included before any
# target is made, since targets take the launcher and link options at creation.

# ccache, unless the user chose a launcher (or none) on the command line or in the
# environment. With a precompiled header ccache caches nothing unless told that the header's
# macros and __TIME__ may be trusted; a ccache.conf without that sloppiness is overridden
# here only for the launcher this file picks.
option(VANTREL_CCACHE "Compile through ccache when it is installed and no launcher is set" ON)
if(VANTREL_CCACHE AND NOT DEFINED CACHE{CMAKE_CXX_COMPILER_LAUNCHER} AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  find_program(VANTREL_CCACHE_PROGRAM ccache)
  if(VANTREL_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
        ${VANTREL_CCACHE_PROGRAM})
  endif()
endif()

# The 84 test programs carry debug information through static libraries; GNU ld spends most
# of a link reading it. lld links the window in a third of its time, gold (part of binutils,
# so always there) in half. lld's own threads, one per core, take three times the processor
# of one thread for a link of a tenth of a second in the same wall time, and on two cores
# they only take the core another compilation would have: one thread each.
option(VANTREL_FAST_LINKER "Link with lld, or gold where lld is missing" ON)
if(VANTREL_FAST_LINKER AND NOT MSVC)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VANTREL_HAVE_LLD)
  if(VANTREL_HAVE_LLD)
    add_link_options(-fuse-ld=lld LINKER:--threads=1)
  else()
    check_linker_flag(CXX -fuse-ld=gold VANTREL_HAVE_GOLD)
    if(VANTREL_HAVE_GOLD)
      add_link_options(-fuse-ld=gold)
    endif()
  endif()
endif()

# Precompiled headers. Only headers from outside the tree: one of ours in a precompiled
# header would rebuild every target that uses it on each edit. GCC maps the whole header
# into each compilation (a few hundred MB for Qt's module headers with debug information),
# which costs more than parsing what a source file includes: the lists hold what most files
# of a target include, no more. The tests all include <QtTest>, which parses the whole of
# Qt Core, so theirs carries it. GCC accepts a precompiled header only where the macros it
# tested are defined alike, and Qt's headers test the QT_<MODULE>_LIB macros that linking a
# module defines: a target reuses the header of another only where both link the same Qt
# modules. `-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON` builds without them, to find a file that
# forgets an include.
set(VANTREL_PCH_STD
    <algorithm> <array> <chrono> <cstddef> <cstdint> <functional> <map> <memory> <optional>
    <string> <string_view> <utility> <variant> <vector>)
set(VANTREL_PCH_QT_CORE ${VANTREL_PCH_STD}
    <QByteArray> <QCoreApplication> <QFile> <QFileInfo> <QObject> <QString> <QStringList> <QTimer>)
set(VANTREL_PCH_QT_WIDGETS ${VANTREL_PCH_QT_CORE} <QApplication> <QWidget>)

# A target whose only work is the precompiled header that the targets named by
# vantrel_reuse_pch() then share. LIBRARIES are the ones those targets link, so that the
# macros match.
function(vantrel_add_pch name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;HEADERS")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiled only for the precompiled header it carries.\n")
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

function(vantrel_reuse_pch donor)
  foreach(target IN LISTS ARGN)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()

# A program whose sources include their own moc output (a test with its .moc) leaves
# AUTOMOC's mocs_compilation.cpp empty: loading the precompiled header there is all cost.
function(vantrel_skip_pch_for_moc target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Unity builds: a library's or program's sources compiled a batch at a time, so that the
# headers all of them include (Qt's, the JSON library's, ours) are read once a batch. Only
# for targets of many sources; the one-file test programs gain nothing. Every source of the
# target joins, a new one too: a helper defined alike in two files of one target no longer
# compiles, and gets one home in a header of its layer. A file that must stand alone is
# marked SKIP_UNITY_BUILD_INCLUSION. `-DVANTREL_UNITY_BUILD=OFF` compiles each file alone,
# which also finds a file that forgets an include another file of its batch makes.
# In a batch GCC takes every source for a header, and warns that a coroutine's frame holds
# a type of the file's anonymous namespace, which only a header shared by several files
# could make a fault of: that warning is off for the batches; a header's own still warns
# in every test that includes it.
option(VANTREL_UNITY_BUILD "Compile the libraries' and programs' sources in batches" ON)
function(vantrel_unity_build target batch_size)
  if(VANTREL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# Where GCC optimises with debug information (RelWithDebInfo, the ci preset), it follows
# every variable through each optimisation pass to say where it lives at each instruction
# (var-tracking-assignments): a fifth of the processor a library file takes. Without it
# gdb still has every variable, function, file and line, with "optimized out" more often
# for a local of optimised code. The code is the same either way; the packages, built
# Release, carry no debug information at all, and a Debug build (-O0) tracks nothing.
# `-DVANTREL_LIGHT_VAR_TRACKING=OFF` tracks the assignments again.
option(VANTREL_LIGHT_VAR_TRACKING "Optimised debug builds without GCC's var-tracking-assignments" ON)
if(VANTREL_LIGHT_VAR_TRACKING)
  add_compile_options($<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:RelWithDebInfo>>:-fno-var-tracking-assignments>)
endif()

# Line tables alone (-g1) for the test programs, their support and precompiled headers, the
# benchmarks and the corpus replays: a failing test's backtrace and the sanitizers' reports
# still name each function, file and line, and the compiler spends a quarter less on each
# test file. The programs users run keep the full debug information (-g) of the build type.
# `-DVANTREL_TEST_LINE_TABLES=OFF` gives the tests full debug information too.
option(VANTREL_TEST_LINE_TABLES "Test programs and benchmarks with line tables only (-g1)" ON)
function(vantrel_line_tables_only)
  if(VANTREL_TEST_LINE_TABLES AND NOT MSVC)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
    endforeach()
  endif()
endfunction()

# The test programs' own code (fixtures, fake servers, the checks) is neither shipped nor
# measured: -Og, GCC's level for the edit-compile-debug cycle, compiles a test file in about
# two thirds of the time -O2 takes. What the tests exercise, the libraries and programs,
# keeps the build type's optimisation, and so do the benchmarks. Only where the build type
# optimises (a Debug build's tests stay at -O0). `-DVANTREL_TEST_OPTIMISATION=OFF` builds
# the tests as the build type says.
option(VANTREL_TEST_OPTIMISATION "Test programs at -Og where the build type optimises" ON)
function(vantrel_test_optimisation)
  if(VANTREL_TEST_OPTIMISATION AND NOT MSVC)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
    endforeach()
  endif()
endfunction()
