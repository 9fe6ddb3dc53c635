// Writing the outputs whole and together.
#include "nodexlat/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/raw_nodelist.h"

namespace nodexlat {

namespace {

constexpr std::size_t kRawBlockLines = 1024;

// One file on its way into place.
struct Placing {
  std::string path;       // its name in the directory
  std::string temporary;  // the new content
  std::string previous;   // a second name of the old file while the files are put in place
  bool had_old = false;
  bool placed = false;
};

// The mode of a new file: the old file's, else what the umask leaves of read and write for all.
mode_t new_mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool fail(const std::string& path, std::string* error) {
  *error = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}

// A raw list in its standard form, a block of lines at a time.
bool write_raw_list(int fd, const std::vector<std::string_view>& lines) {
  std::string block;
  for (std::size_t at = 0; at < lines.size(); at += kRawBlockLines) {
    block.clear();
    const std::size_t n = std::min(kRawBlockLines, lines.size() - at);
    fido::append_standard_lines(std::span(lines).subspan(at, n), &block);
    if (!io::write_all(fd, block)) return false;
  }
  return io::write_all(fd, std::string_view(&fido::kEndOfFileMark, 1));
}

bool write_temporary(const Placing& p, const OutputFile& file, std::string* error) {
  int fd = ::open(p.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(p.path, error);
  const bool written = file.raw_list != nullptr ? write_raw_list(fd, *file.raw_list) : io::write_all(fd, *file.bytes);
  if (!written || ::fchmod(fd, new_mode(p.path)) != 0) {
    io::close_keeping_errno(fd);
    return fail(p.path, error);
  }
  if (::close(fd) != 0) return fail(p.path, error);
  return true;
}

// Takes back whatever was done: placed files get their old contents (or go), the rest of
// the temporary and second names go.
void undo(std::vector<Placing>& placings) {
  for (Placing& p : placings) {
    if (p.placed) {
      if (p.had_old) ::rename(p.previous.c_str(), p.path.c_str());
      else ::unlink(p.path.c_str());
    }
    ::unlink(p.temporary.c_str());
    if (p.had_old) ::unlink(p.previous.c_str());
  }
}

}  // namespace

bool write_outputs(const std::string& dir, const std::vector<OutputFile>& files, std::string* error) {
  std::string prefix = dir;
  if (prefix.empty() || !dos::is_separator(prefix.back())) prefix.push_back('/');
  const long pid = static_cast<long>(::getpid());
  std::vector<Placing> placings;
  for (const OutputFile& file : files) {
    Placing p;
    p.path = dos::resolve(prefix + file.name);
    p.temporary = fido::temporary_name(p.path, pid);
    if (!write_temporary(p, file, error)) {
      placings.push_back(p);
      undo(placings);
      return false;
    }
    placings.push_back(p);
  }
  // The old files keep a second name until every new one is in place.
  for (Placing& p : placings) {
    struct stat st;
    if (::lstat(p.path.c_str(), &st) != 0) continue;
    p.previous = fido::temporary_name(p.path + ".old", pid);
    if (::link(p.path.c_str(), p.previous.c_str()) != 0) {
      fail(p.path, error);
      undo(placings);
      return false;
    }
    p.had_old = true;
  }
  for (Placing& p : placings) {
    if (!dos::replace_file(p.temporary, p.path)) {
      fail(p.path, error);
      undo(placings);
      return false;
    }
    p.placed = true;
  }
  for (Placing& p : placings) {
    if (p.had_old) ::unlink(p.previous.c_str());
  }
  return true;
}

}  // namespace nodexlat
