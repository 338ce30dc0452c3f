# Checks that the images of outside/resources were made from the sources in the tree: the hashes
# make-images.py recorded in sources.sha256 must be those of its sources and of itself now.
# Run as: cmake -DIMAGES_DIR=<this folder> -P check-images.cmake
file(GLOB_RECURSE sources RELATIVE ${IMAGES_DIR} ${IMAGES_DIR}/sources/*)
list(APPEND sources make-images.py)
list(SORT sources)
set(expected "")
foreach(source ${sources})
  file(SHA256 ${IMAGES_DIR}/${source} hash)
  string(APPEND expected "${hash}  ${source}\n")
endforeach()
file(READ ${IMAGES_DIR}/sources.sha256 recorded)
if(NOT recorded STREQUAL expected)
  message(FATAL_ERROR "The images of outside/resources are older than their sources: run "
                      "outside/resources/images/make-images.py and commit what it writes.")
endif()
