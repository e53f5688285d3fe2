list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_plan_test.cpp)
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_steps_test.cpp)
