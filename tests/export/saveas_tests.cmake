# SaveAs read back by psd-tools and ImageMagick, through the writer tests' helper.
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/saveas_outside_readers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../psd/writer_readback.cpp)
