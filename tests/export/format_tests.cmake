list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_formats_test.cpp)
