# Which libraries may link the drivers. The engine's core (kalimba_platform) and the app's
# libraries reach SDL, EGL and OpenGL, FreeType, libpng, FFmpeg, SQLite, libsodium, the HTTP
# library and libsndfile only through the driver targets, and only the hosts (and tests) link those, so another
# host (the browser's) can bring its own drivers. Checked when the build is configured.

set(KALIMBA_DRIVER_LIBRARIES
    kalimba_text kalimba_render kalimba_sdl kalimba_auth kalimba_video kalimba_sndfile
    PkgConfig::SDL2 PkgConfig::EGL PkgConfig::EPOXY Freetype::Freetype PNG::PNG
    PkgConfig::FFMPEG PkgConfig::SQLITE3 PkgConfig::SODIUM PkgConfig::HTTPLIB PkgConfig::SNDFILE)

# Everything `target` links, directly or through other targets, in `out`.
function(_kalimba_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    # Named even where it is no target: imported targets are seen only in their own folder.
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(imported ${current} IMPORTED)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      # A static library's private links show as $<LINK_ONLY:name>; other expressions are not ours.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(link AND NOT link MATCHES "-NOTFOUND$" AND NOT link MATCHES "^\\$<")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when one of `targets` links a driver library; a target named after
# ALLOW with its drivers (ALLOW "name:driver;...") may link those, and the message says so.
function(kalimba_check_no_drivers)
  cmake_parse_arguments(ARG "" "" "TARGETS;ALLOW" ${ARGN})
  foreach(target IN LISTS ARG_TARGETS)
    if(NOT TARGET ${target})
      continue()
    endif()
    _kalimba_link_closure(${target} linked)
    foreach(driver IN LISTS KALIMBA_DRIVER_LIBRARIES)
      if(driver IN_LIST linked AND NOT "${target}:${driver}" IN_LIST ARG_ALLOW)
        message(FATAL_ERROR "${target} links the driver library ${driver}: only the driver "
                            "targets in platform/ and the hosts may (cmake/KalimbaLayers.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()
