list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/large_buffer_test.cpp)
