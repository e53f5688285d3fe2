# Type layers: the text engine's markup, the text and its runs, and the corpus's type
# layers against psd-tools.
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/engine_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_layer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_layer_corpus_test.cpp
)
