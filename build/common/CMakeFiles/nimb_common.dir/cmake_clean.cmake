file(REMOVE_RECURSE
  "CMakeFiles/nimb_common.dir/bytes.cc.o"
  "CMakeFiles/nimb_common.dir/bytes.cc.o.d"
  "CMakeFiles/nimb_common.dir/console.cc.o"
  "CMakeFiles/nimb_common.dir/console.cc.o.d"
  "CMakeFiles/nimb_common.dir/dosfs.cc.o"
  "CMakeFiles/nimb_common.dir/dosfs.cc.o.d"
  "CMakeFiles/nimb_common.dir/title_case.cc.o"
  "CMakeFiles/nimb_common.dir/title_case.cc.o.d"
  "libnimb_common.a"
  "libnimb_common.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/nimb_common.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
