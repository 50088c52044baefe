# Batched compiles: most of a full build is the same headers (GoogleTest, the JSON library, our
# own) parsed again for every source file. With KALIMBA_UNITY on, the sources of a target that
# share a folder are compiled as one unit, so those headers are parsed once per folder.
#
# Batches are whole folders, never a count of files: a file added to one folder then only ever
# meets the files of that folder, the same set on every machine, rather than shifting the cut
# between two other files that never met before. A file's own names (anonymous namespaces,
# statics, `using` at file scope) therefore must not clash with those of its folder's other files
# in the same target. A file alone in its folder compiles on its own, as without batching.
option(KALIMBA_UNITY "Compile the sources of a target that share a folder as one unit" ON)

function(kalimba_unity_by_folder target)
  if(NOT KALIMBA_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(groups "")
  foreach(s ${sources})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${target_dir})
    if(NOT abs MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(folder ${abs} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "g_${rel}" group)
    list(APPEND groups ${group})
    list(APPEND ${group}_files ${abs})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    list(LENGTH ${group}_files count)
    if(count GREATER 1)
      set_source_files_properties(${${group}_files} TARGET_DIRECTORY ${target}
                                  PROPERTIES UNITY_GROUP ${group})
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
