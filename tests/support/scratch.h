// Scratch directories for tests, and whole-file reads and writes inside them.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace scratch {

// A fresh directory under the system's temporary folder, removed with its contents at the end
// of its scope. Its mode is 0777 so that a program run as another user may write there. The
// path has no separator at its end: dir / "name" is a file in it.
struct Dir {
  Dir();
  ~Dir();
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);  // empty when missing
bool file_exists(const std::string& path);
// A directory of mode 0777 (no failure when it is there already).
void make_dir(const std::string& path);
// The names in a directory (all entries but "." and ".."), sorted by their bytes.
std::vector<std::string> list_dir(const std::string& path);
// The entries of a directory and their bytes ("<dir>" for a directory).
std::map<std::string, std::string> contents(const std::string& path);

}  // namespace scratch
