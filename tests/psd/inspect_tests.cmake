# psd-inspect run as a separate program: the test program needs it built. The
# test program does not exist yet while fragments are read, so the dependency
# is added once this folder's CMakeLists.txt has made it.
list(APPEND TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/inspect_cli_test.cpp)
cmake_language(DEFER CALL add_dependencies psd_tests psd-inspect)
