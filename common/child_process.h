// A program started as a child process without a shell: its arguments go to it as they are,
// its working directory, environment, standard streams and CPU limit are set for the child
// alone, and the caller waits for it to end.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

namespace proc {

// Receives the child's output as it comes: the bytes, and whether it wrote them to its
// standard error.
using OutputRelay = void (*)(const char* bytes, std::size_t size, bool to_errors);

struct ChildRun {
  std::vector<std::string> args;  // args[0] is the program, found along PATH when it holds no '/'
  std::string directory;          // the child's working directory; empty: ours
  std::string output_path;        // standard output and error appended here (made 0600)
  bool capture_output = false;    // else: standard output collected in ChildResult::output and
                                  // standard error to /dev/null (when output_path is empty)
  size_t output_limit = 0;        // with capture: more bytes than this ends the child (0: none)
  rlim_t cpu_seconds = 0;         // the child's CPU time limit; 0: none
  bool keep_input = false;        // standard input is ours; else /dev/null
  std::vector<std::string> environment;  // "NAME=value" entries for the child alone; each
                                         // replaces our variable of that name
  OutputRelay relay = nullptr;    // without output_path and capture_output: both of the
                                  // child's streams handed to it, each as it comes
};
// Without output_path, capture_output and relay the child writes to our own standard streams.
// The child starts with the default action for SIGPIPE whatever ours is, as the programs it
// runs expect.

struct ChildResult {
  bool started = false;
  int start_error = 0;  // errno when it could not be started
  bool exited = false;
  int status = -1;      // its exit status when it exited
  int signal = 0;       // the signal that ended it, else 0
  bool output_cut = false;  // output_limit was passed and the child was ended
  std::vector<unsigned char> output;
};

ChildResult run_child(const ChildRun& run);

}  // namespace proc
