# CMake generated Testfile for 
# Source directory: /work/wt/lead
# Build directory: /work/wt/lead/build
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("common")
subdirs("mkuser")
subdirs("tests")
