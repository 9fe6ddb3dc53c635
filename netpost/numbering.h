// Message numbers: the next free one in the message path, and the message given its number
// by a name that never replaces another message.
#pragma once

#include <functional>
#include <string>

namespace netpost {

// The highest number of the "*.MSG" names in the message path whose name is a number from
// 1 to 32767 (0 when there is none).
int highest_number(const std::string& message_path);

// The bytes of the message numbered so.
using MessageOf = std::function<std::string(int number)>;

enum class Written {
  ok,          // the file and its name are on disk
  not_written, // nothing is left in the message path (errno set; ERANGE: no number was free)
  not_synced,  // the message has its name, but the directory could not be synced (errno set)
};

// Writes the message whole under a temporary name and gives it the name of the number after
// `highest`; where another writer took that number meanwhile (in any letter case), the next
// one is tried. *number is set unless nothing was written. No number above 32767 is taken.
Written write_numbered(const std::string& message_path, int highest, const MessageOf& message, int* number);

}  // namespace netpost
