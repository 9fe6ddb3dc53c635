// What a call writes to the console, for unit tests of code that prints.
#pragma once

#include <functional>
#include <string>

namespace output {

struct Written {
  std::string out;  // bytes written to standard output (file descriptor 1)
  std::string err;  // bytes written to standard error (file descriptor 2)
};

// Runs the call with file descriptors 1 and 2 pointing at temporary files, through stdio or
// directly, and gives back what it wrote to each. Both are flushed before and after the call.
Written capture(const std::function<void()>& call);

}  // namespace output
