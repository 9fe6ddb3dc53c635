// Zarv's log of an unattended run (-lPATH), written through the one log writer of all the
// programs: what the run says on the console, one line per thing said, and the lines of its
// actions that the console leaves out (each message packed, each packet routed, the
// archiver's outcome). Progress counters (a message number alone) are left out, the
// console's overwritten parts ("\r") become lines of their own, and every path in a line is
// written as it is spelled on disk, not in the title case the console shows, so that it can
// be copied from the log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarv {

// Opens the log for appending (created when missing), writes its first line (the program
// and its arguments) and copies the console into it from now on. False with errno set when
// it cannot be opened.
bool open_run_log(const std::string& path, const std::vector<std::string>& args);

// Writes a line to the log only (nothing on the console); nothing when no log is open.
void log_note(std::string_view text);

// True while a log is open: a line for the log alone need not be made otherwise.
bool log_open();

// Writes out the lines not yet ended, then the last line with the run's status, and closes
// the log.
void close_run_log(int status);

// The log line of a console text: blanks at either end dropped; empty for a text that says
// nothing (blanks only, or a message number alone).
std::string log_line_text(std::string_view text);

// The text with each path in it spelled as on disk: every word that holds a directory
// separator (and is no node address such as 1:100/5.1) is looked up, its existing
// components taking their names on disk. Words end at blanks and quotes.
std::string spelled_on_disk(std::string_view text);

}  // namespace zarv
