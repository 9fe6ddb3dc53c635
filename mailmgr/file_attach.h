// File attaches and file requests: attach-list and request-list lines from a subject.
//
// A subject is a list of words separated by blanks. A file attach lists each file that
// matches a word (wildcards allowed) in the destination's attach list, one line ended by LF,
// and sends the words' name parts as the subject; a file request lists each word's name
// part in the destination's request list, "!" before a password, lines ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailmgr/zarv_state.h"

// A word's directory part (up to and including its last "\", "/" or ":") and name part.
struct AttachName {
  std::string dir;
  std::string name;
};
AttachName split_attach_name(std::string_view word);

// The words of a subject: runs of characters other than the blank.
std::vector<std::string> subject_words(std::string_view subject);

// The request-list line of a word, without its line end: the name part, its first comma
// made " !".
std::string request_line(std::string_view word);

// The attach list and request list of the destination being packed, each open or not.
struct DestinationLists {
  int attach_fd = -1;
  std::string attach_path;
  std::int64_t attach_mark = 0;  // its length before the lines of the last attach
  int request_fd = -1;
  std::string request_path;
};

// Adds the attach-list lines for the subject's words (opening the destination's attach list
// of the flavour when it is not open) and gives the subject to send. A word that matches
// no file is reported on the console. False when the attach list cannot be opened or
// written: the failure is reported and the list keeps no line of this subject.
bool attach_files(const ZarvState& state, DestinationLists& lists, std::string_view subject, char flavour,
                  NodeAddress destination, std::string* to_send);

// Takes back the lines of the last attach_files call (its message could not be packed).
void undo_attach_lines(DestinationLists& lists);

// Adds the request-list lines for the subject's words (opening the destination's request
// list when it is not open). False when the request list cannot be opened or written: the
// failure is reported and the list keeps no line of this subject.
bool write_request_lines(const ZarvState& state, DestinationLists& lists, std::string_view subject,
                         NodeAddress destination);

// Closes the destination's lists.
void close_lists(DestinationLists& lists);
