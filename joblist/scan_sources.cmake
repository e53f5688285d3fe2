target_sources(tessaply_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/add_files.cpp ${CMAKE_CURRENT_LIST_DIR}/add_files.h
  ${CMAKE_CURRENT_LIST_DIR}/folder_scan.cpp ${CMAKE_CURRENT_LIST_DIR}/folder_scan.h)
