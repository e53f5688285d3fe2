list(APPEND TESSAPLY_PSD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/psd_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_writer_composite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_writer_encode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_writer_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_writer_records.cpp)
