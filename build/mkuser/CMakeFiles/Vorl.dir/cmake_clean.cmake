file(REMOVE_RECURSE
  "../bin/Vorl"
  "../bin/Vorl.pdb"
  "CMakeFiles/Vorl.dir/main.cc.o"
  "CMakeFiles/Vorl.dir/main.cc.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/Vorl.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
