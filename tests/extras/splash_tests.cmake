# The splash window.
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/splash_test.cpp)
