# The layers' direction as a property of the build: core < link < jobs, texts < app, cli.
# Every source names a header by its layer ("core/x.h", "link/x.h"), and each layer's
# target gets an include folder of its own in the build tree that holds that one layer
# (a link to its folder under src/). The folder is the target's PUBLIC include folder, so
# the link graph carries exactly the folders of the layers below: a core source that
# included "link/..." or a window source that included "cli/..." does not compile.
#
# A symbolic link keeps every file where it is, and an edit of a header is seen at once.
# Windows makes one only with developer mode on; a directory junction needs no right. Where
# neither can be made, the layer's headers are copied, with their times, so that GCC's
# #pragma once takes a copy and the original (which moc's output includes) for one file;
# an edit of a header runs the configuration again, which copies it anew.

function(vantrel_layer_include_folder target layer)
  set(scope PUBLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  endif()
  set(folder ${CMAKE_BINARY_DIR}/include/${target})
  set(source ${CMAKE_SOURCE_DIR}/src/${layer})
  file(MAKE_DIRECTORY ${folder})
  if(NOT IS_SYMLINK ${folder}/${layer})
    file(CREATE_LINK ${source} ${folder}/${layer} RESULT link_failed SYMBOLIC)
    if(link_failed AND CMAKE_HOST_WIN32)
      file(TO_NATIVE_PATH ${folder}/${layer} native_link)
      file(TO_NATIVE_PATH ${source} native_source)
      execute_process(COMMAND cmd /c mklink /J ${native_link} ${native_source}
                      RESULT_VARIABLE link_failed OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(link_failed)
      file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${source}/*.h)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
      file(COPY ${source}/ DESTINATION ${folder}/${layer} FILES_MATCHING PATTERN "*.h")
    endif()
  endif()
  target_include_directories(${target} ${scope} ${folder})
  # For what compiles a layer's files outside CMake's targets (the Windows drivers of the
  # tests), which would otherwise see more than the layers it builds.
  set_target_properties(${target} PROPERTIES VANTREL_LAYER_FOLDER ${folder})
endfunction()
