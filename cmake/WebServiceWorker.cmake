# Writes the page's service worker from its template: the list of files it
# keeps for use offline and a cache version made from their contents.
#
#   cmake -DSITE=<dir> -DFILES=<name,name,...> -DTEMPLATE=<sw.js.in>
#         -DOUTPUT=<sw.js> -P WebServiceWorker.cmake
#
# In the template, @CARPET_CACHE_VERSION@ becomes the first 16 hex digits of
# a SHA-256 over every file's name and SHA-256, and @CARPET_CACHE_FILES@ the
# files as a JavaScript array of quoted names, the page itself ("./") first.
foreach(var SITE FILES TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WebServiceWorker.cmake: -D${var}=... is missing")
  endif()
endforeach()

string(REPLACE "," ";" names "${FILES}")
set(digests "")
set(CARPET_CACHE_FILES "'./'")
foreach(name IN LISTS names)
  if(NOT EXISTS "${SITE}/${name}")
    message(FATAL_ERROR "WebServiceWorker.cmake: ${SITE}/${name} is missing")
  endif()
  file(SHA256 "${SITE}/${name}" digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND CARPET_CACHE_FILES ", '${name}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 CARPET_CACHE_VERSION)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
