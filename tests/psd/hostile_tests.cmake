list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hostile_truncation_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostile_limits_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_regressions_test.cpp
)
