// The log of an unattended run (-lPATH): what the run says on the console, one line per
// thing said, with the date and time in front and LF at the end, appended whole line by
// line to the log file. Progress counters (a message number alone) are left out, and the
// console's overwritten parts ("\r") become lines of their own.
#pragma once

#include <string>
#include <string_view>

namespace zarv {

// Opens the log for appending (created when missing) and copies the console into it from
// now on. False with errno set when it cannot be opened.
bool open_run_log(const std::string& path);

// Writes a line to the log only (nothing on the console); nothing when no log is open.
void log_note(std::string_view text);

// True while a log is open: a line for the log alone need not be made otherwise.
bool log_open();

// Writes out the lines not yet ended, then the last line given (when not empty), and closes
// the log.
void close_run_log(std::string_view last_line = {});

// The log line of a text, without its date: blanks at either end dropped; empty for a
// text that says nothing (blanks only, or a message number alone).
std::string log_line_text(std::string_view text);

}  // namespace zarv
