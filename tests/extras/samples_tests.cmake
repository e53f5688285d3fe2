list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample_files_test.cpp)
