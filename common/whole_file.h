// Files written whole: the content goes under a temporary name in the file's own directory
// and the file gets its name only when the content is all there, so that a reader (the
// host, a mailer, a tosser, the next run) never meets a part of one.
//
// The caller says how durable the step is and what mode and group the new file gets. The
// temporary's name is the caller's (the formats library's names of files in progress), so
// that whatever a stopped run leaves is known for what it is. Failures return false with
// errno set to the first failure's; the temporary is gone then, and nothing else changed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace whole {

// synced: the file is on disk before it gets its name, and the name is on disk before the
// call returns (fsync of the file, then of its directory). unsynced: the caller syncs a
// whole batch of files at once afterwards (sync_file_system).
enum class Durability { unsynced, synced };

// directory: what the directory gives a new file (its own group where it is set-group-id,
// and the policy's mode less the umask). old_file: the mode and group of the file that is
// replaced where there is one, otherwise as directory.
enum class ModeFrom { directory, old_file };

struct Policy {
  Durability durability = Durability::synced;
  ModeFrom mode_from = ModeFrom::directory;
  mode_t mode = 0666;
};

// Writes a file's content to the descriptor; false with errno set.
using Content = std::function<bool(int fd)>;

// Writes a new file under the temporary name and gives it its name without replacing
// anything: a name that is taken (in any letter case) fails with EEXIST.
bool create(std::string_view path, std::string_view temporary, const Content& content, const Policy& policy);

// Writes the file whole under the temporary name and puts it in the place of the file of
// that name (found without regard to case), or makes it.
bool replace(std::string_view path, std::string_view temporary, const Content& content, const Policy& policy);

// A new file that its caller writes step by step (a packet that takes messages batch after
// batch): the temporary is made for reading and writing, with the mode and group the policy
// gives. The descriptor, or -1 with errno set.
int open_temporary(std::string_view path, std::string_view temporary, const Policy& policy);

// Gives the temporary that the caller wrote through fd (which stays open) its name without
// replacing anything, synced as the policy says: a name that is taken (in any letter case)
// fails with EEXIST. The temporary's name is gone either way; fd still reaches its content.
bool give_name(int fd, std::string_view path, std::string_view temporary, const Policy& policy);

// Gives a file written elsewhere (by a child program, in its own directory) the group and
// mode that the directory gives new files: its group where it is set-group-id, and the mode
// less the umask.
bool give_directory_policy(int fd, std::string_view directory, mode_t mode = 0666);

// One of several files replaced together. `previous` is a second name for the old file
// while the new ones are put in place. A part without content has its temporary written
// (open_temporary) and closed by the caller already.
struct Part {
  std::string path;
  std::string temporary;
  std::string previous;
  Content content;
};

// Replaces several files together: every temporary is written first; then the record (a
// small file listing the parts, ended by a line "end") is written, and from then on a
// stopped run is finished by the next (finish_together); the old files keep their second
// names until every new one is in place, and a rename that fails puts every old file back
// (a file that did not exist before goes again). The record and the second names go last.
// On failure *failed_part (where given) is the index of the part that failed, or the count
// of parts when the record or a sync did.
bool replace_together(std::vector<Part>& parts, std::string_view record, const Policy& policy,
                      std::size_t* failed_part = nullptr);

// Finishes what a stopped replace_together left: with a whole record, the temporaries still
// there are put in place and the second names and the record removed; a record cut short
// (the run stopped while its temporaries were still being written) is removed with the
// temporaries it names, leaving the old files. When a file cannot be put in place, the old
// files that still have their second names are put back. False with a message otherwise.
bool finish_together(std::string_view record, std::string* error);

// fsync of a directory (the names made, renamed and removed in it).
bool sync_directory(std::string_view directory);

// syncfs of the file system that holds the path: every write and name on it.
bool sync_file_system(std::string_view path);

// The directory part of a path ("." for a bare name).
std::string directory_of(std::string_view path);

}  // namespace whole
