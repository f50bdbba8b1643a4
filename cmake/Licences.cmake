# The licence list of the licences screen, generated from what the build uses
# (scripts/licences.mjs, no network): the page's packages from ui/package-lock.json,
# the Debian packages of every file the program links (the link list below and
# what those libraries load in turn), and the data sets the program carries.
# The web build embeds it as a chunk of its own; the test
# Licences.ListHoldsEverythingShipped checks it against the built programs and
# the window module the executable carries.
find_program(NODE_EXECUTABLE node REQUIRED)

get_target_property(_json_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET _json_include 0 _json_include)
find_library(ICUDATA_LIB icudata REQUIRED)
set(LICENCE_LINKED
  ${SQLCIPHER_STATIC} ${OPENSSL_CRYPTO_LIBRARY} ${ZXCVBN_LIB} ${_json_include}/nlohmann/json.hpp
  ${SODIUM_LINK_LIBRARIES} ${ARGON2_LINK_LIBRARIES} ${ICU_LINK_LIBRARIES} ${POPPLER_LINK_LIBRARIES}
  ${BROTLI_LINK_LIBRARIES} ${TOMLPP_LINK_LIBRARIES} ${CURL_LINK_LIBRARIES} ${GIO_LINK_LIBRARIES}
  ${SECCOMP_LINK_LIBRARIES} ${GTK_LINK_LIBRARIES})
if(QUILLOMERE_SANITIZE)
  # A sanitized build links the compiler's runtimes of the sanitizers as well.
  foreach(_runtime libasan.so libubsan.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND LICENCE_LINKED ${_path})
  endforeach()
endif()
set(LICENCE_DATA
  "EFF large word list=${WORDLIST_SOURCE}"
  "Month names (Unicode CLDR, through ICU)=${ICUDATA_LIB}"
  "ICU data=${ICUDATA_LIB}")

set(LICENCES_JSON ${CMAKE_BINARY_DIR}/generated/licences.json)
set(_data_args "")
foreach(_entry IN LISTS LICENCE_DATA)
  list(APPEND _data_args --data "${_entry}")
endforeach()
string(REPLACE ";" "\\;" _linked_arg "${LICENCE_LINKED}")
add_custom_command(
  OUTPUT ${LICENCES_JSON}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/licences.mjs --out ${LICENCES_JSON}
          --lock ${CMAKE_SOURCE_DIR}/ui/package-lock.json --linked "${LICENCE_LINKED}" ${_data_args}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/licences.mjs ${CMAKE_SOURCE_DIR}/ui/package-lock.json
  COMMENT "Gathering the open source licences"
  VERBATIM)

if(QUILLOMERE_TESTS)
  add_test(NAME Licences.Generator COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_SOURCE_DIR}/scripts/licences.test.mjs)
  add_test(NAME Licences.ListHoldsEverythingShipped
           COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/licences-check.mjs --list ${LICENCES_JSON}
                   --lock ${CMAKE_SOURCE_DIR}/ui/package-lock.json --page ${CMAKE_BINARY_DIR}/ui-dist
                   --program $<TARGET_FILE:quillomere> --program $<TARGET_FILE:quillomere-pdf-reader>
                   --program $<TARGET_FILE:quillomere-window>
                   --linked "${LICENCE_LINKED}")
endif()
