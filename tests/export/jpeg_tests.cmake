list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/save_as_jpg_test.cpp)
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/imaging_codec_test.cpp)
