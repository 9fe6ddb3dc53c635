// The arc archiver for tests: found as ARCA finds it, and an archive's members.
#pragma once

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

namespace arc_support {

// arc found along PATH, or else in the system directories.
inline std::string arc_program() {
  const std::string found = e2e::find_program("arc");
  return found.empty() ? "arc" : found;
}

// The archive's members and their bytes, extracted by arc in a directory of their own.
inline std::map<std::string, std::string> members(const std::string& archive) {
  scratch::Dir out;
  e2e::RunOptions in_out;
  in_out.cwd = out.path;
  e2e::RunResult r = e2e::run(arc_program(), {"x", archive}, in_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> found;
  for (const std::string& name : scratch::list_dir(out.path)) found[name] = scratch::read_file(out / name);
  return found;
}

}  // namespace arc_support
