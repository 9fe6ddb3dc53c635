// For the unit tests of holding-area code: scratch directories and whole-file reads and writes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/dosfs.h"

// A fresh directory, removed with its contents at the end of its scope. path ends in "/".
struct ScratchDir {
  ScratchDir() {
    char name[] = "/tmp/zarv_unit.XXXXXX";
    path = mkdtemp(name);
    path += "/";
    dos::forget_directories();  // a new directory may have the inode of a removed one
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;
};

inline void put_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The entries of a directory and their bytes ("<dir>" for a directory).
inline std::map<std::string, std::string> directory_contents(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out[e.path().filename().string()] = e.is_directory() ? "<dir>" : file_bytes(e.path().string());
  }
  return out;
}
