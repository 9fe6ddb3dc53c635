
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/lead/common/bytes_test.cc" "common/CMakeFiles/common_test.dir/bytes_test.cc.o" "gcc" "common/CMakeFiles/common_test.dir/bytes_test.cc.o.d"
  "/work/wt/lead/common/dosfs_test.cc" "common/CMakeFiles/common_test.dir/dosfs_test.cc.o" "gcc" "common/CMakeFiles/common_test.dir/dosfs_test.cc.o.d"
  "/work/wt/lead/common/title_case_test.cc" "common/CMakeFiles/common_test.dir/title_case_test.cc.o" "gcc" "common/CMakeFiles/common_test.dir/title_case_test.cc.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/lead/build/common/CMakeFiles/nimb_common.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
