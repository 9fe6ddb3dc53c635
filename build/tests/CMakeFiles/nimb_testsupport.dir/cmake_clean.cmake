file(REMOVE_RECURSE
  "CMakeFiles/nimb_testsupport.dir/support/e2e.cc.o"
  "CMakeFiles/nimb_testsupport.dir/support/e2e.cc.o.d"
  "libnimb_testsupport.a"
  "libnimb_testsupport.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/nimb_testsupport.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
