list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_reorder_test.cpp)
