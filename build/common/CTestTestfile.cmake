# CMake generated Testfile for 
# Source directory: /work/wt/lead/common
# Build directory: /work/wt/lead/build/common
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/lead/build/common/common_test[1]_include.cmake")
