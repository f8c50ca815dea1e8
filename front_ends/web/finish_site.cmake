# Finishes the browser build's site once every file of it is in place (scripts/web runs it after
# writing the demo and the icons): names the build by a hash of its files and writes that name
# into index.html, whose requests for the page's own files carry it, and into the service worker,
# with the hash of each file the worker keeps.
#   cmake -DPAGE=<the page's sources> -DSITE=<the site> -P finish_site.cmake
foreach(variable PAGE SITE)
  if(NOT IS_DIRECTORY "${${variable}}")
    message(FATAL_ERROR "finish_site.cmake: -D${variable}=<folder> is needed")
  endif()
  get_filename_component(${variable} "${${variable}}" ABSOLUTE)
endforeach()

set(written index.html service-worker.js)
file(GLOB names LIST_DIRECTORIES false RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names ${written})
list(SORT names)

# The build: every file as served, and the two written here as they are before the build's name
# goes in.
set(summary "")
set(hashes "")
foreach(name ${names})
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND summary "${name} ${hash}\n")
  string(APPEND hashes "\"${name}\": \"${hash}\", ")
endforeach()
foreach(name ${written})
  file(SHA256 ${PAGE}/${name} hash)
  string(APPEND summary "${name} ${hash}\n")
endforeach()
string(SHA256 build "${summary}")
string(SUBSTRING ${build} 0 16 build)

file(READ ${PAGE}/index.html page)
string(REPLACE "@BUILD@" ${build} page "${page}")
file(WRITE ${SITE}/index.html "${page}")
file(SHA256 ${SITE}/index.html hash)
string(APPEND hashes "\"index.html\": \"${hash}\"")

file(READ ${PAGE}/service-worker.js worker)
string(REPLACE "@BUILD@" ${build} worker "${worker}")
string(REPLACE "@FILES@" "{${hashes}}" worker "${worker}")
file(WRITE ${SITE}/service-worker.js "${worker}")
message(STATUS "Site ${SITE}: build ${build}")
