# The picture library alone: codecs, the output target, the large buffers,
# the scaling step and the BMP inputs that once failed the fuzzer.
list(APPEND PICTURE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/band_writers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_fuzz_regressions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deflate_strips_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/large_buffer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_workers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_failures.cpp ${CMAKE_CURRENT_LIST_DIR}/picture_failures.h
  ${CMAKE_CURRENT_LIST_DIR}/png_writer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scale_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webp_writer_test.cpp
)
