list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/folder_scan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/add_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/add_folder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scan_large_tree_test.cpp
)
