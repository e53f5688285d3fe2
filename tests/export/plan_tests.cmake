list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_plan_test.cpp)
