# The byte builders of test documents: plain C++, shared by the tests and the
# fuzzers' seed makers (a build without tests includes this from fuzz/).
include_guard(GLOBAL)

add_library(tessaply_psd_builder STATIC
  ${CMAKE_CURRENT_LIST_DIR}/psd_builder.cpp ${CMAKE_CURRENT_LIST_DIR}/psd_builder.h
  ${CMAKE_CURRENT_LIST_DIR}/psd_writer_fixtures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/psd_writer_fixtures.h
)
target_link_libraries(tessaply_psd_builder PUBLIC tessaply_psd PRIVATE PkgConfig::DEFLATE)

add_library(tessaply_bmp_builder STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bmp_builder.cpp ${CMAKE_CURRENT_LIST_DIR}/bmp_builder.h
)
target_include_directories(tessaply_bmp_builder PUBLIC ${CMAKE_SOURCE_DIR})
