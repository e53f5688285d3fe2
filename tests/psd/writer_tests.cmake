list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/writer_readback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_reference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_roundtrip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_errors_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer_streams_test.cpp)
