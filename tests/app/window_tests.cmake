list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_options_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_hosts_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_corpus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_render_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_pieces_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_formats_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_artboards_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_contents_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line_comps_test.cpp
)

# tessaply run as a separate program, for its memory, its signals and
# without a display: the test program needs it built (the program's target
# is made after the fragments).
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/export_memory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/export_interrupt_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interrupt_signals_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_arguments_test.cpp
)
cmake_language(DEFER CALL add_dependencies app_tests tessaply)
