// Kill points and full-disk points from a reference trace of a run (strace -f -o).
//
// The tracer counts each system call per process: "inject=write:signal=KILL:when=N" stops
// every process at its N-th write. So a file-changing call of the run is reached by the
// injection of its system call and its count in its process when no call of that system call
// with the same count came before it in the run (in another process); those calls are the
// kill points, spread evenly over the run.
#pragma once

#include <string>
#include <vector>

namespace crash {

// One file-changing call of the reference run.
struct TraceCall {
  int index = 0;          // among the file-changing calls, from 1
  std::string syscall;    // as the tracer names it
  int count = 0;          // its count among that process's calls of this system call
  bool in_child = false;  // made by a child (the archiver or arc), not by Zarv
  bool reachable = false;
  std::string line;       // the trace line, for the report
  // Zarv's counts of write and pwrite64 calls made before this call.
  int writes_before = 0, pwrites_before = 0;
};

// The file-changing calls of a trace file: openat with O_CREAT, write (not to the standard
// output or error), pwrite64, the renames, links and unlinks, ftruncate, mkdir and rmdir.
bool read_trace(const std::string& path, std::vector<TraceCall>* calls);

// One line of a trace ("PID syscall(args..." as the tracer writes it): its process and
// system call; false for a line that begins no call of those counted (a call resumed, a
// signal, an exit).
bool trace_line_call(const std::string& line, long* pid, std::string* syscall, std::string* args);

// True for a file-changing call.
bool file_changing(const std::string& syscall, const std::string& args);

// count calls spread evenly over those given.
std::vector<TraceCall> spread(const std::vector<TraceCall>& calls, int count);

}  // namespace crash
