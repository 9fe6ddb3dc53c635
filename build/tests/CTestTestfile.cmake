# CMake generated Testfile for 
# Source directory: /work/wt/lead/tests
# Build directory: /work/wt/lead/build/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/lead/build/tests/vorl_test[1]_include.cmake")
