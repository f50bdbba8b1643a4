# Turns the EFF large wordlist shipped by Debian's diceware package into a
# C++ table at build time; the build stops when the list is not 7,776 words.
set(WORDLIST_SOURCE /usr/lib/python3/dist-packages/diceware/wordlists/wordlist_en_eff.txt)
if(NOT EXISTS ${WORDLIST_SOURCE})
  file(GLOB_RECURSE _found /usr/lib/python3/dist-packages/diceware/wordlist_en_eff.txt
                            /usr/share/diceware/wordlist_en_eff.txt)
  list(GET _found 0 WORDLIST_SOURCE)
endif()
set(WORDLIST_CPP ${CMAKE_BINARY_DIR}/generated/eff_wordlist.cpp)
add_custom_command(
  OUTPUT ${WORDLIST_CPP}
  COMMAND ${CMAKE_COMMAND} -DIN=${WORDLIST_SOURCE} -DOUT=${WORDLIST_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/GenerateWordlist.cmake
  DEPENDS ${WORDLIST_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/GenerateWordlist.cmake
  COMMENT "Generating the EFF wordlist table")
