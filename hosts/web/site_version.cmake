# Writes the site's service worker with the site's version and its files: `cmake -P` with SITE
# (the site folder), WORKER (the worker's source) and FILES (the site's files, ','-separated
# names in SITE). The version is a hash of the files, so any change to the site is a new version.
string(REPLACE , ";" FILES "${FILES}")
set(hashes "")
set(names "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS ${SITE}/${file})
    message(FATAL_ERROR "the site has no ${file}")
  endif()
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  # The page is asked for by its folder as well as by its name.
  if(file STREQUAL "index.html")
    list(APPEND names "\"./\"")
  endif()
  list(APPEND names "\"${file}\"")
endforeach()
file(SHA256 ${WORKER} hash)
string(SHA256 version "${hashes}worker ${hash}\n")
string(SUBSTRING ${version} 0 16 KALIMBA_SITE_VERSION)
list(JOIN names ", " KALIMBA_SITE_FILES)
configure_file(${WORKER} ${SITE}/service_worker.js @ONLY)
