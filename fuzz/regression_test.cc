// The fuzz target's entry point on every input kept in fuzz/regressions/<target> (each one a
// finding, fixed) and on every seed input: each runs in a child process, since a program
// that ends where it stands must not end the test, and must come through without a finding.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(dir, error)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The exit status of the entry point run on the file in a child; -1 when it was killed.
int run_in_child(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::string self = "/proc/self/exe";
    char* args[] = {self.data(), nullptr};
    char** argv = args;
    int argc = 1;
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::fflush(nullptr);
    // Where a program would have ended, this build's program code (made without exceptions)
    // was left without its cleanups: what it held is not checked for leaks here. The fuzz
    // build, whose code keeps its cleanups, checks it.
    if (fuzz::program_exit_thrown()) {
      fuzz::remove_tree(fuzz::process_dir());
      _exit(0);
    }
    std::exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(FuzzRegression, KeptInputsAndSeedsComeThrough) {
  std::vector<fs::path> files = inputs_in(NIMB_FUZZ_REGRESSIONS);
  const std::vector<fs::path> seeds = inputs_in(NIMB_FUZZ_SEEDS);
  files.insert(files.end(), seeds.begin(), seeds.end());
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << NIMB_FUZZ_SEEDS;
  for (const fs::path& file : files) EXPECT_EQ(run_in_child(file), 0) << file;
}

}  // namespace
