// What a call writes to the console, for unit tests of code that prints.
#include "tests/support/output.h"

#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace output {
namespace {

// The bytes of a temporary file from its start.
std::string bytes_of(std::FILE* f) {
  std::string all;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
  return all;
}

}  // namespace

Written capture(const std::function<void()>& call) {
  Written written;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    ADD_FAILURE() << "no temporary file for the console output";
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return written;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_err = dup(STDERR_FILENO);
  dup2(fileno(out), STDOUT_FILENO);
  dup2(fileno(err), STDERR_FILENO);
  call();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  written.out = bytes_of(out);
  written.err = bytes_of(err);
  std::fclose(out);
  std::fclose(err);
  return written;
}

}  // namespace output
