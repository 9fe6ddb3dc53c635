
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/lead/common/bytes.cc" "common/CMakeFiles/nimb_common.dir/bytes.cc.o" "gcc" "common/CMakeFiles/nimb_common.dir/bytes.cc.o.d"
  "/work/wt/lead/common/console.cc" "common/CMakeFiles/nimb_common.dir/console.cc.o" "gcc" "common/CMakeFiles/nimb_common.dir/console.cc.o.d"
  "/work/wt/lead/common/dosfs.cc" "common/CMakeFiles/nimb_common.dir/dosfs.cc.o" "gcc" "common/CMakeFiles/nimb_common.dir/dosfs.cc.o.d"
  "/work/wt/lead/common/title_case.cc" "common/CMakeFiles/nimb_common.dir/title_case.cc.o" "gcc" "common/CMakeFiles/nimb_common.dir/title_case.cc.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
