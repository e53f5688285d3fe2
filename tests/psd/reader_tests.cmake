list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/reader_fixture.h
  ${CMAKE_CURRENT_LIST_DIR}/reader_errors_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_layers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_conformance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_rows_test.cpp
)
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_cases_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coverage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ink_colours_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_colours_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/patterns_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artboard_test.cpp
)
