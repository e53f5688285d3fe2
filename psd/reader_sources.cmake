list(APPEND TESSAPLY_PSD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/psd_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_channel.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_document.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_layer_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_layer_rows.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_layer_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_mask_feather.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_mask_feather.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_mask_rows.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_pixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_pixels.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_records.h
)
