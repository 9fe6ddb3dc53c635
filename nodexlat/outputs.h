// The run's output files: all written under temporary names, then put in place together,
// so that a failure leaves the directory as it was.
#pragma once

#include <time.h>

#include <string>
#include <string_view>
#include <vector>

namespace nodexlat {

struct OutputFile {
  std::string name;  // as the host spells it; an existing file of that name in any letter
                     // case is the one replaced
  const std::string* bytes = nullptr;
  const std::vector<std::string_view>* raw_list = nullptr;  // else: a raw list, written in its
                                                            // standard form
};

// Writes the files into the directory: each whole under a temporary name, then all put in
// place together, with a record that lets the next run finish what a stopped one began.
// False with the reason when one cannot be written; the directory then holds what it held
// before.
// Every file gets the one modification time given: the next run knows the raw list that was
// written with NODELIST.BBS by that.
bool write_outputs(const std::string& dir, const std::vector<OutputFile>& files, const struct timespec& stamp,
                   std::string* error);

// The path of that record in the directory (empty when the directory cannot be found).
std::string swap_record(const std::string& dir);

}  // namespace nodexlat
