// A traced run stopped whole: the tracer's injected SIGKILL stops only the process that makes
// the call, so when a process of the run is killed, every process of its group (the tracer,
// Zarv, the archiver, arc) is killed at once, as a stop of the machine would.
#pragma once

#include <string>
#include <vector>

namespace crash {

struct StopResult {
  bool killed = false;     // a process of the run was killed and the group with it
  bool timed_out = false;  // the run took longer than allowed and was killed
  int status = -1;         // the tracer's exit status otherwise
  std::string victim;      // the trace line of the call before which the kill came
};

// Runs args (a tracer writing its trace to descriptor 3: "strace -o /dev/fd/3 ...") in a
// process group of its own, copies the trace to trace_path and watches it for a kill. With
// kill_at, the group is killed as soon as the trace shows that many file-changing calls (the
// calls of a child, which the tracer's counts per process cannot reach): the stop comes
// after that call, within the few calls the processes make before the kill arrives.
StopResult run_stopped(const std::vector<std::string>& args, const std::string& trace_path, int timeout_seconds,
                       int kill_at = 0);

}  // namespace crash
