// The lines of attach and request lists, shown by the list view and the holding area view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nodedump/dump_state.h"
#include "nodedump/file_kind.h"

namespace nodedump {

constexpr std::size_t kListLineKept = 1024;

enum class FileState { readable, unreadable, missing };

// Whether the file an attach-list line names is there and readable, as the mailer looks for
// it: the path as it is spelled, from the current directory.
FileState attach_file_state(const std::string& path);
const char* file_state_word(FileState state);
// "truncated after sending" for "#", "deleted after sending" for "^", else "kept after sending".
const char* mark_word(char mark);

// Shows each line of the list open at fd as items under "lines" (label names the list in
// problems: a file an attach list names that is missing or unreadable). *count gets the
// number of lines. False on a read error (a problem then too).
bool show_list_lines(DumpState& state, const std::string& label, int fd, FileKind kind, std::vector<Problem>& problems,
                     std::uint64_t* count);

}  // namespace nodedump
