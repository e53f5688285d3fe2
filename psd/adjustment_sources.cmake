list(APPEND TESSAPLY_PSD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/psd_adjustment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_adjustment.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_descriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_descriptor.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_fill.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_hue_saturation.cpp
)
