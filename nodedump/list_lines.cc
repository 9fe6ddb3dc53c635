// The lines of attach and request lists: for an attach list, whether the file each names is
// there and readable, as the mailer will look for it (as spelled, from the current directory).
#include "nodedump/list_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fido/attach_lists.h"
#include "nodedump/report.h"

namespace nodedump {

// Any character besides the two marks, including none at all, means the file is kept.
const char* mark_word(char mark) {
  switch (mark) {
    case fido::kTruncateMark:
      return "truncated after sending";
    case fido::kDeleteMark:
      return "deleted after sending";
    default:
      return "kept after sending";
  }
}

// Existence and readability are checked with access in that order, for paths as spelled from the
// current directory. An empty path is missing.
FileState attach_file_state(const std::string& path) {
  if (path.empty()) return FileState::missing;
  if (::access(path.c_str(), F_OK) != 0) return FileState::missing;
  return ::access(path.c_str(), R_OK) == 0 ? FileState::readable : FileState::unreadable;
}

const char* file_state_word(FileState state) {
  switch (state) {
    case FileState::readable:
      return "present";
    case FileState::unreadable:
      return "present, not readable";
    case FileState::missing:
      return "missing";
  }
  // Reached only for a value outside the enum.
  return "";
}

// Lines are numbered from 1 and each becomes one JSON item or one text line. Attach lines are
// checked for their file, and each that is not readable adds a problem with its offset. The result
// is whether reading succeeded, and *count gets the lines seen either way.
bool show_list_lines(DumpState& state, const std::string& label, int fd, FileKind kind, std::vector<Problem>& problems,
                     std::uint64_t* count) {
  open_items(state, "lines");
  std::uint64_t number = 0;
  const bool attach = kind == FileKind::attach_list;
  const bool ok = fido::read_list_lines(fd, kListLineKept, [&](const fido::ListLine& line) {
    ++number;
    std::string heading = "line " + std::to_string(number) + ": " + shown(line.bytes);
    // bytes holds at most kListLineKept bytes of a longer line; the heading then gives the full
    // length.
    if (line.length > line.bytes.size()) heading += " (" + std::to_string(line.length) + " bytes, cut here)";
    Json item = {{"number", number}, {"offset", line.offset}, {"text", json_text(line.bytes)}, {"crlf", line.crlf}};
    // An empty line is neither parsed nor checked, so it never adds a problem.
    if (line.length == 0) {
      heading += ": empty";
    } else if (attach) {
      const fido::AttachLine a = fido::read_attach_line(line.bytes);
      const FileState file = attach_file_state(a.path);
      heading += std::string(": ") + file_state_word(file) + ", " + mark_word(a.mark);
      item["path"] = json_name(a.path);
      item["mark"] = a.mark ? std::string(1, a.mark) : std::string();
      item["file"] = file == FileState::readable ? "present" : file == FileState::missing ? "missing" : "unreadable";
      if (file != FileState::readable) {
        problems.push_back({line.offset, label + " line " + std::to_string(number) + " at offset " +
                                             std::to_string(line.offset) + " names " + shown(a.path) + ", which is " +
                                             file_state_word(file)});
      }
    } else {
      const fido::RequestLine r = fido::read_request_line(line.bytes);
      item["name"] = json_text(r.name);
      item["password"] = r.has_password ? "present" : "none";
      heading += ": wants " + shown(r.name);
      if (r.has_password) {
        // The password text is shown only when the settings allow it; otherwise the line says only
        // "present".
        heading += ", password " + (state.settings.passwords ? shown(r.password) : std::string("present"));
        if (state.settings.passwords) item["password_text"] = json_text(r.password);
      }
    }
    // A CR stays in an attach line's name; for request lists only lines ending in LF alone are
    // noted.
    if (attach && line.crlf) heading += " (ends in CR LF: the CR is part of the name)";
    if (!attach && line.ended && !line.crlf) heading += " (ends in LF alone)";
    if (state.out.json) {
      json_value(state.out, nullptr, item);
    } else {
      text_line(state.out, heading);
    }
  });
  close_items(state);
  // A read failure adds one problem after the lines read so far have been shown.
  if (!ok) problems.push_back({-1, label + ": cannot read: " + std::strerror(errno)});
  *count = number;
  return ok;
}

}  // namespace nodedump
