// NIMBdump's end-to-end tests: running it in a scratch directory, golden outputs, the files
// of a directory tree (to see that nothing changed), and a node made by the other programs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

namespace nimbdump_e2e {

// NIMBdump run in the directory with the arguments.
inline e2e::RunResult dump(const std::string& dir, const std::vector<std::string>& args) {
  return e2e::run_in(dir, "NIMBdump", args);
}

// Every file under the directory and its bytes, by path relative to it.
inline std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string relative = std::filesystem::relative(entry.path(), dir).string();
    files[relative] = entry.is_directory() ? "<dir>" : scratch::read_file(entry.path().string());
  }
  return files;
}

// Compares output with the golden file tests/golden/nimbdump/NAME; NIMB_UPDATE_GOLDEN=1 in
// the environment writes it instead (look at the new file before committing it).
inline void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(NIMB_SOURCE_DIR) + "/tests/golden/nimbdump/" + name;
  const char* update = std::getenv("NIMB_UPDATE_GOLDEN");
  if (update && *update) scratch::write_file(path, actual);
  EXPECT_EQ(actual, scratch::read_file(path)) << "golden file " << path;
}

// Copies a folder of examples/ into the directory.
inline void copy_example(const std::string& example, const std::string& to) {
  std::filesystem::copy(std::string(NIMB_SOURCE_DIR) + "/examples/" + example, to,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The options that hold the clock still at 2026-12-12 09:00:00 for a program run (packet
// headers and bundle names come from it); empty when libfaketime is not installed.
inline std::vector<std::string> frozen_clock() {
  for (const char* library : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                              "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1"}) {
    if (!scratch::file_exists(library)) continue;
    // In the sanitizer build the preloaded library comes before the sanitizer's runtime,
    // which then has to be told not to mind (the child takes this process's environment).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = asan && *asan ? std::string(asan) : std::string();
    if (options.find("verify_asan_link_order=0") == std::string::npos) {
      const std::string added = (options.empty() ? "" : options + ":") + "verify_asan_link_order=0";
      setenv("ASAN_OPTIONS", added.c_str(), 1);
    }
    return {std::string("LD_PRELOAD=") + library, "FAKETIME=2026-12-12 09:00:00"};
  }
  return {};
}

}  // namespace nimbdump_e2e
