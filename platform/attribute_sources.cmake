target_sources(tessaply_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/file_attributes.cpp ${CMAKE_CURRENT_LIST_DIR}/file_attributes.h)
