# Warnings as errors for our own targets; sanitizers for every target when asked.
function(kalimba_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion -Werror)
endfunction()

if(KALIMBA_SANITIZE)
  add_compile_options(-fsanitize=${KALIMBA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${KALIMBA_SANITIZE})
endif()
