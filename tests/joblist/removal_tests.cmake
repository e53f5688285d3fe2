list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_removal_test.cpp)
