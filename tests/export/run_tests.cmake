list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/document_engine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_end_to_end_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_corpus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_run_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_deletion_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stopped_layer_file_test.cpp
)
