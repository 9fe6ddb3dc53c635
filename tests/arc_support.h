// The arc archiver for tests: found along PATH as ARCA finds it, and an archive's members.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"

namespace arc_support {

// arc found along PATH.
inline std::string arc_program() {
  const char* env = std::getenv("PATH");
  std::string path = env != nullptr ? env : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string candidate = path.substr(start, end - start) + "/arc";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "arc";
}

// The archive's members and their bytes, extracted by arc in a directory of their own.
inline std::map<std::string, std::string> members(const std::string& archive) {
  e2e::TempDir out;
  e2e::RunOptions in_out;
  in_out.cwd = out.path;
  e2e::RunResult r = e2e::run(arc_program(), {"x", archive}, in_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> found;
  for (const std::string& name : e2e::list_dir(out.path)) found[name] = e2e::read_file(out / name);
  return found;
}

}  // namespace arc_support
