// The arc archiver run as a child process whose working directory, standard streams and CPU
// limit are set for the child alone: ARCA's own directory and streams stay as they are.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

namespace arca {

struct ArcRun {
  std::string program;     // found along PATH when it holds no "/"
  std::string directory;   // the child's working directory
  std::string log_path;    // standard output and error are appended here (made 0600)
  rlim_t cpu_seconds = 0;  // the child's CPU time limit; 0 for none
};

// Runs the program with the arguments (argv[0] is the program), standard input from
// /dev/null, and waits for it. Returns its exit status; -1 when it could not be started
// (the log or the directory could not be opened, say) or did not end by exiting.
int run_arc_child(const ArcRun& run, const std::vector<std::string>& args);

}  // namespace arca
