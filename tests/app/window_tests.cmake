list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_options_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_hosts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_corpus_test.cpp
)
