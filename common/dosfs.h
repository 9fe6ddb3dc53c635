// The DOS file services on POSIX: names found without regard to case, wildcard search,
// exclusive create, renames that never replace, attributes, and the child program.
//
// Both "/" and "\" separate directories in every path given here. Each component of a path
// is matched against the names on disk, exactly first, otherwise without regard to ASCII
// letter case. A directory's names are read once and kept; the program's own creates,
// renames and deletes through these functions keep that copy current, and a change by
// anything else on this machine (a mailer, a child program) is seen through the kernel's
// change notices on the directory, taken in at every wildcard search and every name that is
// not found. Change notices miss what other hosts change on a network file system: a
// holding area shared that way is seen as this host last changed it.
// Failures return false (or -1 / nullptr) with errno set; wording is the caller's.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// True for "/" and "\".
bool is_separator(char c);

// Offset of the last component: just past the last "/", "\" or ":" (0 when there is none).
std::size_t last_component(std::string_view path);

// The path as it is spelled on disk: separators become "/", every component that exists is
// replaced by its name on disk, the rest are kept as given.
std::string resolve(std::string_view path);

// True when the file or directory exists (stat() succeeds on the path found).
bool exists(std::string_view path);

// True when the last component is among its directory's names as kept, without a call on
// the system: a name found missing so needs no failing open to tell. The kept names take in
// the changes of others at every search and every name found missing; a caller that makes a
// file of a name found missing here makes it without replacing one.
bool listed(std::string_view path);

// True when the path names an existing directory.
bool is_directory(std::string_view path);

// Read-only means the owner write permission is missing. False when the file is missing.
bool is_read_only(std::string_view path);

// Makes a file's attributes normal: adds owner read and write permission.
bool set_normal(std::string_view path);

// open(2) on the path found. With O_CREAT, a file that exists under another letter case is
// the one opened; otherwise the file is created with its last component exactly as given.
// With O_CREAT|O_EXCL such a file makes the call fail with EEXIST. Returns the descriptor.
int open_file(std::string_view path, int flags, mode_t mode = 0666);

// open(2) without a create on a path already spelled as on disk (as resolve() gives it, with
// a name a search gave): nothing is looked up, so it costs the call alone.
int open_as_spelled(std::string_view path, int flags);

// fopen(3) on the path found, with the same create rule as open_file ("r", "rb", "r+b",
// "wb", "ab", "w+b", "a+b" and the like).
std::FILE* open_stream(std::string_view path, const char* mode);

// Renames a file; it never replaces an existing one: a target that exists (in any letter
// case) fails with EEXIST. The target's last component is kept as given.
bool rename_file(std::string_view from, std::string_view to);

// Replaces a file whole: the temporary file (written and closed) is synced, then renamed
// over the target, which is found without regard to case; a crash leaves either the old
// file or the whole new one. The one rename that replaces.
bool replace_file(std::string_view temporary, std::string_view target);

// Renames a file over the target (found without regard to case), replacing it when it
// exists; nothing is synced.
bool rename_replacing(std::string_view from, std::string_view to);

// Gives a file a second name; it never replaces: a target that exists (in any letter case)
// fails with EEXIST. The target's last component is kept as given.
bool link_file(std::string_view from, std::string_view to);

// Deletes a file.
bool remove_file(std::string_view path);

// The ordinary files (regular, name not starting with ".") in the pattern's directory whose
// names match its last component, as bare names spelled on disk, in ascending order of
// their bytes with ASCII letters upper-cased. A missing directory gives no names.
std::vector<std::string> find_files(std::string_view pattern);

// The directories (not starting with ".") in the pattern's directory whose names match its
// last component, as bare names spelled on disk, in the order of find_files.
std::vector<std::string> find_directories(std::string_view pattern);

// Removes a directory and everything under it (links are removed, never followed). False
// with errno set when something could not be removed; a missing directory is no failure.
bool remove_tree(std::string_view path);

// Makes a directory, its last component exactly as given (mode less the umask). A directory
// or file of that name in any letter case makes it fail with EEXIST.
bool make_directory(std::string_view path, mode_t mode = 0777);

// DOS wildcard match: "*" any run, "?" any one character, letters without regard to case,
// and "*.*" matches every name, with or without a dot.
bool wild_match(std::string_view pattern, std::string_view name);

// Drops every directory listing kept so far (a test that removes and makes directories
// whose inodes may come back).
void forget_directories();

// Starts a program found along PATH with the given arguments (argv[0] is the name), no
// shell between, and waits for it. Returns its exit status, or -1 when it could not be
// started or did not exit normally.
int run_program(const std::string& name, const std::vector<std::string>& args);

}  // namespace dos
