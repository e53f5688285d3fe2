list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/layer_blocks.h
  ${CMAKE_CURRENT_LIST_DIR}/adjustment_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/descriptor_bytes.h
  ${CMAKE_CURRENT_LIST_DIR}/descriptor_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/effect_contour_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_effects_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shape_stroke_test.cpp
)
