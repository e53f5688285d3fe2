list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzz_regressions_test.cpp)
