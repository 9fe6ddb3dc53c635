// Support for end-to-end tests: temporary directories, files, and running the built programs.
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

// Runs a program (a name of the build, or a path with a "/") with the given arguments.
RunResult run(const std::string& name, const std::vector<std::string>& args,
              const RunOptions& options = {});

// A fresh directory under the system's temporary folder, removed with its contents at the
// end of its scope. Its mode is 0777 so an unprivileged run may write there.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // empty when missing
bool file_exists(const std::string& path);
void make_dir(const std::string& path);
// The names in a directory (all entries but "." and ".."), sorted by their bytes.
std::vector<std::string> list_dir(const std::string& path);
// A fixture file's bytes from tests/fixtures.
std::string fixture(const std::string& name);
// Bytes from a list of byte values, for writing binary fixtures inline.
std::string bytes(std::initializer_list<int> values);

}  // namespace e2e
