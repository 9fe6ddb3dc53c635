// Files written whole under a temporary name, then given their own.
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/dosfs.h"
#include "common/file_io.h"

namespace whole {
namespace {

constexpr char kRecordEnd[] = "end";

// Keeps errno across cleanup steps that may change it.
struct SavedErrno {
  // errno is captured when the guard is made and restored when it goes, so the close and remove
  // calls of a cleanup leave the first failure's errno to the caller.
  int value = errno;
  ~SavedErrno() { errno = value; }
};

mode_t current_umask() {
  // umask can only be read by setting it, so it is set to 0 and at once set back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Gives the new file the old file's mode and group, where the policy asks for it and there
// is an old file. A group the user is no member of stays the directory's.
bool apply_old_mode(int fd, std::string_view path, const Policy& policy) {
  if (policy.mode_from != ModeFrom::old_file) return true;
  struct stat st;
  // Having no old file to copy from is not a failure: the new file keeps what the directory gave
  // it.
  if (::stat(dos::resolve(path).c_str(), &st) != 0) return true;
  // EPERM is let through, since the user may not give a group it is no member of; the mode is
  // still copied.
  if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) return false;
  return ::fchmod(fd, st.st_mode & 07777) == 0;
}

// Writes the temporary whole (synced where asked) and closes it; on failure it is gone.
bool write_temporary(std::string_view path, std::string_view temporary, const Content& content, const Policy& policy) {
  // O_EXCL: a temporary already left under that name makes the call fail instead of being written
  // over.
  const int fd = dos::open_file(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, policy.mode);
  if (fd < 0) return false;
  bool ok = apply_old_mode(fd, path, policy) && content(fd);
  if (ok && policy.durability == Durability::synced) ok = ::fsync(fd) == 0;
  if (!ok) {
    SavedErrno saved;
    ::close(fd);
    dos::remove_file(temporary);
    return false;
  }
  // A failing close is a failure as well, and the temporary is removed.
  if (::close(fd) != 0) {
    SavedErrno saved;
    dos::remove_file(temporary);
    return false;
  }
  return true;
}

// A temporary its caller wrote and closed, synced where asked; on failure it is gone.
bool sync_written(std::string_view temporary, const Policy& policy) {
  if (policy.durability != Durability::synced) return true;
  const int fd = dos::open_file(temporary, O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  // Made after the fsync, so the errno it keeps is that of the failing open or fsync.
  SavedErrno saved;
  if (fd >= 0) ::close(fd);
  if (!ok) dos::remove_file(temporary);
  return ok;
}

bool sync_where_asked(std::string_view path, const Policy& policy) {
  return policy.durability != Durability::synced || sync_directory(directory_of(path));
}

// The record's text: one line per part, its three names apart by tabs, then "end".
bool record_text(const std::vector<Part>& parts, std::string* text) {
  for (const Part& p : parts) {
    for (const std::string* name : {&p.path, &p.temporary, &p.previous}) {
      if (name->find_first_of("\t\n") != std::string::npos) {
        errno = EINVAL;
        return false;
      }
    }
    *text += p.path + '\t' + p.temporary + '\t' + p.previous + '\n';
  }
  *text += kRecordEnd;
  *text += '\n';
  return true;
}

bool is_same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Puts an old file back from its second name (which goes), where it has one.
void put_back(const Part& p) {
  const std::string previous = dos::resolve(p.previous);
  if (!present(previous)) return;
  // If the second name and the path are one file, the new file never replaced the old one, so the
  // extra name just goes; otherwise the old file is renamed back over the new one.
  if (is_same_file(previous, dos::resolve(p.path))) dos::remove_file(previous);
  else dos::rename_replacing(previous, p.path);
}

}  // namespace

std::string directory_of(std::string_view path) {
  const std::size_t cut = dos::last_component(path);
  // A cut of 0, a bare name, gives "."; a cut of 1 keeps the first character as the directory;
  // otherwise the separator before the cut is dropped.
  if (cut == 0) return ".";
  if (cut == 1) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, cut - 1));
}

bool sync_directory(std::string_view directory) {
  const int fd = ::open(dos::resolve(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::fsync(fd) != 0) {
    io::close_keeping_errno(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool sync_file_system(std::string_view path) {
  const int fd = ::open(dos::resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::syncfs(fd) != 0) {
    io::close_keeping_errno(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool give_directory_policy(int fd, std::string_view directory, mode_t mode) {
  struct stat dir;
  if (::stat(dos::resolve(directory).c_str(), &dir) != 0) return false;
  // The group changes only under a set-group-id directory; the mode is taken less the umask and
  // limited to the permission bits.
  if ((dir.st_mode & S_ISGID) != 0 && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) return false;
  return ::fchmod(fd, mode & ~current_umask() & 0777) == 0;
}

int open_temporary(std::string_view path, std::string_view temporary, const Policy& policy) {
  const int fd = dos::open_file(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, policy.mode);
  if (fd < 0) return -1;
  if (!apply_old_mode(fd, path, policy)) {
    SavedErrno saved;
    ::close(fd);
    dos::remove_file(temporary);
    return -1;
  }
  return fd;
}

bool give_name(int fd, std::string_view path, std::string_view temporary, const Policy& policy) {
  // The fsync goes through the caller's descriptor before the rename, so the content is on disk
  // before the name is.
  if ((policy.durability == Durability::synced && ::fsync(fd) != 0) || !dos::rename_file(temporary, path)) {
    SavedErrno saved;
    dos::remove_file(temporary);
    return false;
  }
  return sync_where_asked(path, policy);
}

bool create(std::string_view path, std::string_view temporary, const Content& content, const Policy& policy) {
  if (!write_temporary(path, temporary, content, policy)) return false;
  // rename_file, unlike the rename_replacing of replace, does not put the file over a name that is
  // taken.
  if (!dos::rename_file(temporary, path)) {
    SavedErrno saved;
    dos::remove_file(temporary);
    return false;
  }
  return sync_where_asked(path, policy);
}

bool replace(std::string_view path, std::string_view temporary, const Content& content, const Policy& policy) {
  if (!write_temporary(path, temporary, content, policy)) return false;
  if (!dos::rename_replacing(temporary, path)) {
    SavedErrno saved;
    dos::remove_file(temporary);
    return false;
  }
  return sync_where_asked(path, policy);
}

bool replace_together(std::vector<Part>& parts, std::string_view record, const Policy& policy,
                      std::size_t* failed_part) {
  std::size_t unused = 0;
  // failed refers to the caller's index or to a local, so the code below sets it either way; it
  // starts at the count of parts, the value a failure of the record leaves.
  std::size_t& failed = failed_part ? *failed_part : unused;
  failed = parts.size();
  std::string text;
  if (!record_text(parts, &text)) return false;
  std::size_t written = 0;
  for (; written < parts.size(); ++written) {
    const Part& p = parts[written];
    const bool whole_temporary =
        p.content ? write_temporary(p.path, p.temporary, p.content, policy) : sync_written(p.temporary, policy);
    if (!whole_temporary) break;
  }
  // The record says the temporaries are whole: it is written (and synced) after them.
  bool ok = written == parts.size();
  failed = written;
  int record_fd = -1;
  if (ok) {
    // O_EXCL: a record left by a stopped run makes this call fail rather than be overwritten.
    record_fd = dos::open_file(record, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ok = record_fd >= 0;
  }
  if (ok) ok = io::write_all(record_fd, text) && (policy.durability != Durability::synced || ::fsync(record_fd) == 0);
  if (record_fd >= 0) {
    if (ok) {
      ok = ::close(record_fd) == 0;
    } else {
      SavedErrno saved;
      ::close(record_fd);
    }
  }
  if (ok) ok = sync_where_asked(record, policy);
  if (!ok) {
    SavedErrno saved;
    // The temporaries written here, and those their caller wrote.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Parts before written had their temporaries made here, and a part without content had its
      // temporary from the caller; a part with content that failed had its temporary removed by
      // write_temporary already.
      if (i < written || !parts[i].content) dos::remove_file(parts[i].temporary);
    }
    if (record_fd >= 0) dos::remove_file(record);
    return false;
  }
  // The old files keep a second name until every new one is in place.
  std::vector<bool> had_old(parts.size(), false);
  std::size_t placed = 0;
  for (std::size_t i = 0; ok && i < parts.size(); ++i) {
    if (!dos::exists(parts[i].path)) continue;
    // Every old file gets its second name before any rename, so a failure part way through can
    // still restore it.
    ok = dos::link_file(parts[i].path, parts[i].previous);
    had_old[i] = ok;
    if (!ok) failed = i;
  }
  for (; ok && placed < parts.size(); ++placed) {
    if (!dos::rename_replacing(parts[placed].temporary, parts[placed].path)) {
      ok = false;
      failed = placed;
      break;
    }
  }
  if (ok) ok = sync_where_asked(record, policy);
  if (!ok) {
    SavedErrno saved;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Placed parts get their old file back, or lose the new one when there was no old file; the
      // others lose their temporary and any second name made for them.
      if (i < placed) {
        if (had_old[i]) put_back(parts[i]);
        else dos::remove_file(parts[i].path);
      } else {
        dos::remove_file(parts[i].temporary);
        if (had_old[i]) dos::remove_file(parts[i].previous);
      }
    }
    dos::remove_file(record);
    if (policy.durability == Durability::synced) sync_directory(directory_of(record));
    return false;
  }
  // Only on full success do the second names go, then the record, which leaves a later run nothing
  // to finish.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (had_old[i]) dos::remove_file(parts[i].previous);
  }
  dos::remove_file(record);
  return true;
}

bool finish_together(std::string_view record, std::string* error) {
  const int fd = dos::open_file(record, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + std::string(record) + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  const bool read = io::read_to_end(fd, &text);
  // errno is read before close can change it.
  const int read_error = errno;
  ::close(fd);
  if (!read) {
    *error = "cannot read " + std::string(record) + ": " + std::strerror(read_error);
    return false;
  }
  std::vector<Part> parts;
  bool whole_record = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == kRecordEnd) {
      // The record is whole only if "end" is its last line with nothing after it.
      whole_record = at == text.size();
      break;
    }
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    // A line without two tabs stops the parse, and the record is then treated as cut short.
    if (tab2 == std::string::npos) break;
    parts.push_back(Part{line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1), {}});
  }
  if (!whole_record) {
    // Stopped while the temporaries were being written: the old files never moved.
    for (const Part& p : parts) {
      if (dos::exists(p.temporary)) dos::remove_file(p.temporary);
    }
    dos::remove_file(record);
    return true;
  }
  for (const Part& p : parts) {
    // A missing temporary was renamed into place before the stop, so that part is already done.
    if (!dos::exists(p.temporary)) continue;
    if (!dos::rename_replacing(p.temporary, p.path)) {
      *error = "cannot put " + p.temporary + " in the place of " + p.path + ": " + std::strerror(errno);
      // Every part is rolled back, those renamed and those not, through the second names that
      // still exist.
      for (const Part& q : parts) {
        put_back(q);
        if (dos::exists(q.temporary)) dos::remove_file(q.temporary);
      }
      dos::remove_file(record);
      return false;
    }
  }
  // The renames are synced before the second names and the record go, so the record stays until
  // the new names are on disk.
  if (!sync_directory(directory_of(record))) {
    *error = "cannot sync the directory of " + std::string(record) + ": " + std::strerror(errno);
    return false;
  }
  for (const Part& p : parts) {
    if (dos::exists(p.previous)) dos::remove_file(p.previous);
  }
  dos::remove_file(record);
  return true;
}

}  // namespace whole
