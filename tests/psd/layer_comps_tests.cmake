# Layer comps: builder-made documents in each comp, hostile states, and the
# corpus against psd-tools (psd_tools_comps.json) and its stored composites.
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/layer_comps_bytes.h
  ${CMAKE_CURRENT_LIST_DIR}/layer_comps_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layer_comps_corpus_test.cpp
)
