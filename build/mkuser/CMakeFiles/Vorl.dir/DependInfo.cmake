
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/wt/lead/mkuser/main.cc" "mkuser/CMakeFiles/Vorl.dir/main.cc.o" "gcc" "mkuser/CMakeFiles/Vorl.dir/main.cc.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/wt/lead/build/mkuser/CMakeFiles/nimb_mkuser.dir/DependInfo.cmake"
  "/work/wt/lead/build/common/CMakeFiles/nimb_common.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
