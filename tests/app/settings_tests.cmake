list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shell_utils_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_store_test.cpp
)
