# Batched compiles: most of a full build is the same headers (GoogleTest, the JSON library, our
# own) parsed again for every source file. With KALIMBA_BATCHES on, the sources of a target that
# share a folder are compiled as one unit: a generated file includes them all, in order, and the
# files themselves are only listed, so those headers are parsed once per folder.
#
# Batches are whole folders, never a count of files: a file added to one folder then only ever
# meets the files of that folder, the same set on every machine, rather than shifting the cut
# between two other files that never met before. A file's own names (anonymous namespaces,
# statics, `using` at file scope) therefore must not clash with those of its folder's other files
# in the same target. A file alone in its folder compiles on its own, as without batching.
option(KALIMBA_BATCHES "Compile the sources of a target that share a folder as one unit" ON)

function(kalimba_batch_by_folder target)
  if(NOT KALIMBA_BATCHES)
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
      set(content "// Generated: the sources of one folder of ${target}, compiled as one unit.\n")
      foreach(f ${${group}_files})
        string(APPEND content "#include \"${f}\"\n")
      endforeach()
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}/${group}.cpp)
      file(GENERATE OUTPUT ${batch} CONTENT "${content}")
      # Still listed (editors and dependency scans see them), compiled through the batch only.
      set_source_files_properties(${${group}_files} TARGET_DIRECTORY ${target}
                                  PROPERTIES HEADER_FILE_ONLY ON)
      target_sources(${target} PRIVATE ${batch})
    endif()
  endforeach()
endfunction()
