list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vector_mask_test.cpp
)
