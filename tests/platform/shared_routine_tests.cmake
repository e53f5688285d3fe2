# Routines several folders share: paths, settings, the error box and its trap.
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shell_utils_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_report_test.cpp
)
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_dialogs_test.cpp)
