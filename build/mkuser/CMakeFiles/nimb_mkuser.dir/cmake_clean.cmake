file(REMOVE_RECURSE
  "CMakeFiles/nimb_mkuser.dir/user_record.cc.o"
  "CMakeFiles/nimb_mkuser.dir/user_record.cc.o.d"
  "libnimb_mkuser.a"
  "libnimb_mkuser.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/nimb_mkuser.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
