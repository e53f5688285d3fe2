target_sources(tessaply_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/imaging_codec.cpp ${CMAKE_CURRENT_LIST_DIR}/imaging_codec.h
  ${CMAKE_CURRENT_LIST_DIR}/bmp_file.cpp ${CMAKE_CURRENT_LIST_DIR}/bmp_file.h
)
