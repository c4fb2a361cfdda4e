# The page carpet_web: the desktop view module on a canvas, one frame per
# animation frame, with on-screen controls and pointer gestures; a manifest,
# icons and a service worker make it installable and usable offline.
# Included from src/CMakeLists.txt. Everything goes to site/, ready to serve
# as is; target carpet_web_site (built by default) makes all of it.
set(CARPET_SITE ${CMAKE_BINARY_DIR}/site)
set(CARPET_WEB_SRC ${CMAKE_CURRENT_SOURCE_DIR}/web)

add_executable(carpet_web web/main.cpp web/WebSDL.cpp web/WebKeys.cpp web/WebGesture.cpp
  web/WebExplore.cpp)
target_link_libraries(carpet_web PRIVATE carpet_desktop_view carpet_cxx98)
target_link_options(carpet_web PRIVATE -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=ccall
  --js-library ${CARPET_WEB_SRC}/present.js)

# Emscripten's JavaScript step, part of the link, loads acorn with node;
# Debian keeps it outside node's own module path. The link is started with
# NODE_PATH naming it, so a build needs nothing from the environment.
find_path(CARPET_NODE_MODULES acorn/package.json
  PATHS /usr/share/nodejs /usr/lib/nodejs /usr/local/lib/node_modules
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CARPET_NODE_MODULES)
  message(FATAL_ERROR "acorn, which emscripten needs, was not found: install node-acorn")
endif()
set_target_properties(carpet_web PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CARPET_SITE}
  LINK_DEPENDS ${CARPET_WEB_SRC}/present.js
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${CARPET_NODE_MODULES}")

# The page's own files, copied as they are.
set(site_names carpet_web.js carpet_web.wasm)
set(site_files)
foreach(name index.html controls.js gestures.js save.js explore.js manifest.webmanifest)
  add_custom_command(OUTPUT ${CARPET_SITE}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CARPET_WEB_SRC}/${name} ${CARPET_SITE}/${name}
    DEPENDS ${CARPET_WEB_SRC}/${name}
    VERBATIM)
  list(APPEND site_names ${name})
  list(APPEND site_files ${CARPET_SITE}/${name})
endforeach()

# The manifest's icons: the Windows icon's artwork.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(size 192 512)
  add_custom_command(OUTPUT ${CARPET_SITE}/icon-${size}.png
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make-icon.py
      --png ${size} ${CARPET_SITE}/icon-${size}.png
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-icon.py
    COMMENT "Drawing the ${size}-pixel page icon"
    VERBATIM)
  list(APPEND site_names icon-${size}.png)
  list(APPEND site_files ${CARPET_SITE}/icon-${size}.png)
endforeach()

# The service worker lists every file above and is versioned by their
# contents, so it changes whenever one of them does.
list(SORT site_names)
string(REPLACE ";" "," site_names "${site_names}")
add_custom_command(OUTPUT ${CARPET_SITE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${CARPET_SITE} -DFILES=${site_names}
    -DTEMPLATE=${CARPET_WEB_SRC}/sw.js.in -DOUTPUT=${CARPET_SITE}/sw.js
    -P ${PROJECT_SOURCE_DIR}/cmake/WebServiceWorker.cmake
  DEPENDS carpet_web ${site_files} ${CARPET_WEB_SRC}/sw.js.in
    ${PROJECT_SOURCE_DIR}/cmake/WebServiceWorker.cmake
  COMMENT "Writing the service worker"
  VERBATIM)
add_custom_target(carpet_web_site ALL DEPENDS ${CARPET_SITE}/sw.js)

# The download: carpet-<version>-web.zip, one folder holding the site as
# built and, beside the page, the licences of what the program carries
# (emscripten's runtime and C and C++ libraries). The service worker does
# not list the licences, so visitors' browsers don't keep them.
set(CARPET_WEB_ZIP_NAME carpet-${PROJECT_VERSION}-web)
set(CARPET_WEB_ZIP_STAGE ${CMAKE_BINARY_DIR}/zip/${CARPET_WEB_ZIP_NAME})
set(CARPET_WEB_ZIP ${CMAKE_BINARY_DIR}/${CARPET_WEB_ZIP_NAME}.zip)
carpet_pack_command(CARPET_WEB_ZIP_PACK ${CARPET_WEB_ZIP} ${CARPET_WEB_ZIP_STAGE})
add_custom_command(OUTPUT ${CARPET_WEB_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CARPET_WEB_ZIP_STAGE} ${CARPET_WEB_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CARPET_SITE} ${CARPET_WEB_ZIP_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CARPET_LICENSE_DIR} ${CARPET_WEB_ZIP_STAGE}
  ${CARPET_WEB_ZIP_PACK}
  DEPENDS ${CARPET_SITE}/sw.js ${site_files} ${CARPET_LICENSE_FILES} ${CARPET_PACK_TOOL} carpet_web
  COMMENT "Packing ${CARPET_WEB_ZIP_NAME}.zip"
  VERBATIM)
add_custom_target(carpet_web_zip ALL DEPENDS ${CARPET_WEB_ZIP})
add_dependencies(carpet_web_zip carpet_web_site)
