// The log of an unattended run (-lPATH), one writer for every program: each line carries the
// date and time, the program's name and its process id, and goes to the file in one write,
// so that the lines of runs sharing a log never mix:
//
//   2026-12-13 06:30:01 NIMBnode[4711]: started: NIMBnode -f NODELIST.BBS
//   2026-12-13 06:30:02 NIMBnode[4711]: ended with status 0
//
// A log that cannot be written does not stop the program; the console still says it all.
#pragma once

#include <string>
#include <string_view>

namespace runlog {

// Opens the log for appending (created when missing, read and write for its owner, read for
// the rest, less the umask) and writes its first line: the program and its arguments.
// False with errno set when it cannot be opened.
bool open(const std::string& path, std::string_view program, int argc, const char* const* argv);

// Writes one line (a line end inside the text ends the line there; the rest is dropped).
// Nothing when no log is open.
void write(std::string_view text);

// True while a log is open: a line for the log alone need not be made otherwise.
bool is_open();

// Writes the last line, "ended with status N", and closes the log.
void close(int status);

// The whole line as it goes to the file, for a given time (seconds since the epoch).
std::string format_line(long long when, std::string_view program, long pid, std::string_view text);

}  // namespace runlog
