# The font inspector: its table reader, the component over the font database,
# outside fonts against fontTools, damaged files, font-inspect and the fuzzer's
# regressions.
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/font_tables_test.cpp
)
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/font_preview_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font_reference_test.cpp
)
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_damage_test.cpp)
# font-inspect runs as a separate program; the test program is made once this
# folder's CMakeLists.txt has read every fragment.
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_inspect_cli_test.cpp)
cmake_language(DEFER CALL add_dependencies extras_tests font-inspect)
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_fuzz_regressions_test.cpp)
