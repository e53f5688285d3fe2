# Builds that run inside the development environment say so to the program.
option(TESSAPLY_DEVELOPMENT_RUN "Build for runs inside the development environment" OFF)
if(TESSAPLY_DEVELOPMENT_RUN)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/shell_utils.cpp TARGET_DIRECTORY tessaply_core
               APPEND PROPERTY COMPILE_DEFINITIONS TESSAPLY_DEVELOPMENT_RUN)
endif()
