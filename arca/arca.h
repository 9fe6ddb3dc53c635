// ARCA: adds files to a mail archive with the arc archiver, and removes them once they are in.
//
// Command line: ARCA ARCHIVE " NAME NAME ..." [/D]. The names come as one argument, each
// preceded by blanks. arc keeps only a file's last name component, of at most 12 characters,
// so every file must have a distinct name of that length. A file counts as added only when
// arc gives it back from the archive byte for byte; only then does /D remove it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace arca {

struct ArcaRequest {
  std::string archive;             // the archive's path as given
  std::vector<std::string> names;  // the files to add, as given
  bool remove = false;             // "/D": remove each file once it is in the archive
};

// Reads the arguments after the program name. False with a reason for bad arguments.
bool parse_arca_args(const std::vector<std::string>& args, ArcaRequest* request, std::string* reason);

// Why arc cannot take a file of this last name component; empty when it can.
std::string archive_name_problem(std::string_view name);

// Adds the files to the archive, prints what it did; 0 when every file was added (and, with
// /D, removed), 1 otherwise.
int run_arca(const ArcaRequest& request);

}  // namespace arca
