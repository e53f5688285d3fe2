list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bmp_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imaging_codec_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_file_test.cpp
)
