# Fails when a release web build carries the components showcase: neither its
# module nor its text may be in the folder that is embedded.
#   cmake -DDIST=<web build folder> -P CheckNoShowcase.cmake
file(GLOB scripts "${DIST}/assets/*.js")
if(NOT scripts)
  message(FATAL_ERROR "${DIST} holds no scripts; build the web interface first")
endif()
foreach(script IN LISTS scripts)
  file(STRINGS "${script}" hits REGEX "Development only\\. Toggle the theme")
  if(script MATCHES "ShowcaseHost" OR hits)
    message(FATAL_ERROR "the release web build carries the components showcase: ${script}")
  endif()
endforeach()
