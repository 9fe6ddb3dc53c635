// The console copied into the run log (-lPATH): one log line per console line, on standard
// output or standard error. Text that a lone CR overwrites on the console (a progress
// counter) is left out of the log, and so are lines of blanks.
#pragma once

#include <cstddef>
#include <string_view>

namespace runlog {

// Starts copying the console into the open log.
void copy_console();

// Writes out a console line not yet ended, stops the copy and closes the log with its last
// line, the status.
void end_console_copy(int status);

// The log lines of console bytes, given in pieces: calls line(text) for each line ended.
struct LineSplitter {
  std::string_view pending() const { return {text, size}; }
  char text[1024] = {};
  std::size_t size = 0;
  bool after_cr = false;
};
void split_lines(LineSplitter* splitter, std::string_view bytes, void (*line)(std::string_view text));

}  // namespace runlog
