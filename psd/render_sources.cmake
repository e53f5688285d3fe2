list(APPEND TESSAPLY_PSD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/psd_blend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_blend.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_grown_shape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_grown_shape.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_ink_colours.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_ink_colours.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_layer_effects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_layer_effects.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_patterns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_patterns.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_render.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_render_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_render_tree.h
)
list(APPEND TESSAPLY_PSD_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/psd_unrendered.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_unrendered.h
)
