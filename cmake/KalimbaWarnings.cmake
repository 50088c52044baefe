# Warnings for our own targets, as errors when KALIMBA_WERROR is on (the presets and CI turn it
# on; a plain build leaves it off so a newer compiler's new warning does not stop a user's build);
# sanitizers for every target when asked. Every target of ours calls kalimba_target_options once
# its sources are given, which also batches them (KalimbaBatches.cmake).
option(KALIMBA_WERROR "Treat compiler warnings as errors" OFF)

function(kalimba_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(KALIMBA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  kalimba_batch_by_folder(${target})
endfunction()

if(KALIMBA_SANITIZE)
  add_compile_options(-fsanitize=${KALIMBA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KALIMBA_SANITIZE})
endif()
