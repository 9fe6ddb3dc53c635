// Attach lists and request lists: their lines and how lines are added to them.
//
// An attach list ("?LO") names one file per line, ended by LF, spelled as on disk; a line
// "#PATH" asks the mailer to truncate the file after sending it ("^PATH": delete it). A
// request list ("REQ") names one wanted file per line, ended by CR LF, a password written
// after it as " !PASSWORD". A subject of a file attach or request is a list of words
// separated by blanks; each word is a path (attach) or a name (request).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fido {

constexpr std::string_view kAttachLineEnd = "\n";
constexpr std::string_view kRequestLineEnd = "\r\n";
constexpr char kTruncateMark = '#';
constexpr char kDeleteMark = '^';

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

// The attach-list line of a mail archive: "#PATH" and LF.
std::string archive_line(std::string_view path);

// Opens a list for adding lines (read and write, appending), created when missing.
// Returns the descriptor, or -1 with errno set.
int open_list(const std::string& path, bool create);

// Writes a line feed at the end of the list unless it is empty or ends with one, so that
// what is added next begins a line of its own.
bool end_last_line(int fd);

// Appends the lines to the list. On failure the list is cut back to its length before
// (when it can be) and false returned with errno set. *before gets that length.
bool append_lines(int fd, std::string_view lines, std::int64_t* before = nullptr);

// Appends every line of the other list (open at from) to the list, each ended by a line
// feed. On failure the list is cut back to its length before and false returned.
bool append_list(int fd, int from);

// One line of an attach list as the mailer reads it (without its line end): the mark
// (kTruncateMark, kDeleteMark or 0 for none) and the path.
struct AttachLine {
  char mark = 0;
  std::string path;
};
AttachLine read_attach_line(std::string_view line);

// One line of a request list (without its line end): the wanted name, and the password
// written after it as " !PASSWORD".
struct RequestLine {
  std::string name;
  bool has_password = false;
  std::string password;
};
RequestLine read_request_line(std::string_view line);

// One line of a list file as read: at most the kept bytes of it, without its line end.
struct ListLine {
  std::int64_t offset = 0;   // where it begins
  std::uint64_t length = 0;  // its bytes, without the line end
  std::string bytes;         // the first of them
  bool crlf = false;         // it ends in CR LF
  bool ended = true;         // it ends in LF (false: the last line, at the end of the file)
};

// Reads the list open at fd from its start, a line at a time, keeping at most keep bytes of
// each, and calls line for each (lines split at LF; a last line without one counts). False
// on a read error (errno set).
bool read_list_lines(int fd, std::size_t keep, const std::function<void(const ListLine&)>& line);

// True when a line of the list names the path: the line cut at its first blank or control
// character, what follows its first character equal to the path without regard to case.
// False too when the list cannot be read (errno then set, and 0 otherwise).
bool list_names_file(int fd, std::string_view path);

}  // namespace fido
