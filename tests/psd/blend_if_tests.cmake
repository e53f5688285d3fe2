# "Blend if" and knockout: builder-made documents, each pixel from the ranges
# and values put in.
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/blend_if_test.cpp
)
