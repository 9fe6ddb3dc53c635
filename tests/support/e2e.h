// Support for end-to-end tests: running the built programs and finding the real data.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct RunResult {
  int status = -1;  // exit code; 128 + signal number when killed by a signal
  std::string out;  // standard output bytes
  std::string err;  // standard error bytes
};

struct RunOptions {
  std::string cwd;                       // working directory (empty: the test's own)
  bool unprivileged = false;             // run as user and group 65534 when we are root
  std::vector<std::string> path_prefix;  // directories put in front of PATH
  std::vector<std::string> env;          // extra "NAME=value" entries
  std::string input;                     // standard input bytes
};

// Path of a built program ("Vorl", "Zarv", "NIMBnode", ...).
std::string program(const std::string& name);
// A program of the machine found along PATH, then in the system directories; empty when
// there is none.
std::string find_program(const std::string& name);

// Runs a program (a name of the build, or a path with a "/") with the given arguments.
RunResult run(const std::string& name, const std::vector<std::string>& args, const RunOptions& options = {});
// Runs a program in the directory, as an unprivileged user when asked.
RunResult run_in(const std::string& dir, const std::string& name, const std::vector<std::string>& args,
                 bool unprivileged = false);

// The folder of the real data from outside the project (nodelists, packets), read in place:
// NIMB_SHARED_DIR's data folder, or ../shared/data beside the source tree.
std::string shared_data_dir();

}  // namespace e2e
