list(APPEND TESSAPLY_PSD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/psd_vector_mask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_vector_mask.h
)
