# The sample list and the example documents beside the program. make-samples
# is run by the tests, and only exists once the tools folder has made it.
list(APPEND TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sample_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_documents_test.cpp
)
cmake_language(DEFER CALL add_dependencies extras_tests make-samples)
add_test(NAME SampleDocumentsOpenAlikeInPsdTools
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/samples_psd_tools.py
          ${TESSAPLY_APP_DIR}/psd-inspect ${TESSAPLY_APP_DIR}/Samples)
