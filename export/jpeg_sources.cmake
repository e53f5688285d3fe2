target_sources(tessaply_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/save_as_jpg.cpp ${CMAKE_CURRENT_LIST_DIR}/save_as_jpg.h
)
