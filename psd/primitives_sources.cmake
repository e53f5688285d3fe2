# What the reader and the writer share: the format's enums and limits, big-endian
# fields, and text conversion.
list(APPEND TESSAPLY_PSD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/big_endian.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_format.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_text.h
)
