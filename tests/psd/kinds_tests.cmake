# Layer kinds and smart objects: builder-made documents, hostile entries, and
# the corpus against psd-tools (psd_tools_kinds.json).
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/smart_object_bytes.h
  ${CMAKE_CURRENT_LIST_DIR}/layer_kind_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/smart_object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kinds_conformance_test.cpp
)
