// The DOS file services on POSIX.
//
// Each directory that a path passes through is read once and kept as a sorted set of its
// names, keyed by the directory's device and inode, so that finding a name without regard
// to case costs a lookup, not a directory read. The program's own creates, renames and
// deletes update the kept sets at once. Whatever else changes a directory (a mailer, a child
// program) is followed through the kernel's change notices: each kept directory is watched
// from before its names are read, and the notices that came in since are applied before
// every wildcard search and before a name is taken as missing. Where the kernel gives no
// notices, every wildcard search reads the directory again instead.
#include "common/dosfs.h"

#include "common/child_process.h"
#include "common/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "common/ascii.h"

namespace dos {
namespace {

struct Entry {
  std::string upper;  // the name with ASCII letters upper-cased
  std::string name;   // the name as on disk
  bool ordinary;      // a regular file (links count as what they point to), not a dot-file
};

// A name looked for: its upper-cased form and the name itself, held elsewhere.
struct EntryKey {
  std::string_view upper;
  std::string_view name;
};

// Names by their upper-cased form, then by their bytes; a key finds an entry without making one.
struct EntryLess {
  using is_transparent = void;
  static bool less(std::string_view a_upper, std::string_view a_name, std::string_view b_upper, std::string_view b_name) {
    const int order = a_upper.compare(b_upper);
    return order != 0 ? order < 0 : a_name < b_name;
  }
  bool operator()(const Entry& a, const Entry& b) const { return less(a.upper, a.name, b.upper, b.name); }
  bool operator()(const Entry& a, const EntryKey& b) const { return less(a.upper, a.name, b.upper, b.name); }
  bool operator()(const EntryKey& a, const Entry& b) const { return less(a.upper, a.name, b.upper, b.name); }
};

// The upper-cased form of a name, made in a buffer of the caller's (a name longer than any
// on disk is cut, and then found nowhere).
std::string_view upper_in(std::string_view name, std::array<char, NAME_MAX + 1>& buffer) {
  const std::size_t n = std::min(name.size(), buffer.size());
  for (std::size_t i = 0; i < n; ++i) buffer[i] = ascii::upper(name[i]);
  return std::string_view(buffer.data(), n);
}

using Entries = std::set<Entry, EntryLess>;

// A directory's names, and how changes by others reach them.
struct Listing {
  Entries entries;
  // The first entry of each upper-cased name, found by hashing (the key is that entry's own).
  std::unordered_map<std::string_view, Entries::const_iterator> first_of;
  std::string prefix;  // the prefix the directory was read through
  int watch = -1;      // its watch; -1 when none
  bool stale = false;  // read it again before its names are used for a search
};

// Adds a name to a listing.
void add_entry(Listing& listing, Entry entry) {
  const auto [it, added] = listing.entries.insert(std::move(entry));
  if (!added) return;
  const auto first = listing.first_of.find(it->upper);
  if (first == listing.first_of.end()) {
    listing.first_of.emplace(it->upper, it);
  } else if (EntryLess()(*it, *first->second)) {
    listing.first_of.erase(first);
    listing.first_of.emplace(it->upper, it);
  }
}

// Removes a name from a listing, if there.
void remove_entry(Listing& listing, std::string_view name) {
  std::array<char, NAME_MAX + 1> buffer;
  const auto it = listing.entries.find(EntryKey{upper_in(name, buffer), name});
  if (it == listing.entries.end()) return;
  const auto first = listing.first_of.find(it->upper);
  if (first != listing.first_of.end() && first->second == it) {
    listing.first_of.erase(first);
    const auto next = std::next(it);
    if (next != listing.entries.end() && next->upper == it->upper) listing.first_of.emplace(next->upper, next);
  }
  listing.entries.erase(it);
}

// Empties a listing.
void clear_entries(Listing& listing) {
  listing.first_of.clear();
  listing.entries.clear();
}

constexpr std::uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr int kNotUnset = -2;

// The program's one copy of what the directories hold, kept for the whole run since reading
// a directory again for every name would cost a directory read per file opened: listings
// by directory identity, by the prefix they were reached through, and by watch; and the
// descriptor the change notices come in on (kNotUnset before the first use, -1 when the
// kernel gives none).
std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Listing>> g_listings;
std::map<std::string, Listing*, std::less<>> g_by_prefix;
std::map<int, Listing*> g_by_watch;
int g_notices = kNotUnset;

using ascii::upper_of;

// The directory a prefix names ("" is the current directory; otherwise it ends in "/").
std::string dir_of_prefix(const std::string& prefix) { return prefix.empty() ? "." : prefix; }

int notices() {
  if (g_notices == kNotUnset) g_notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return g_notices;
}

// The entry of a name in the directory: a regular file (a link to one counts) not named
// with a leading dot is ordinary. type is the directory entry's type (DT_UNKNOWN: look).
Entry make_entry(const std::string& prefix, const std::string& name, unsigned char type) {
  bool regular = false;
  if (type == DT_REG) {
    regular = true;
  } else if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat fst;
    regular = stat((prefix + name).c_str(), &fst) == 0 && S_ISREG(fst.st_mode);
  }
  return Entry{upper_of(name), name, regular && name[0] != '.'};
}

// Watches the directory (before its names are read, so that no change falls between) and
// reads its names into the listing.
void fill_listing(const std::string& prefix, Listing* listing) {
  const std::string dir = dir_of_prefix(prefix);
  listing->prefix = prefix;
  listing->stale = false;
  if (listing->watch < 0 && notices() >= 0) {
    listing->watch = inotify_add_watch(g_notices, dir.c_str(), kWatchedChanges);
    if (listing->watch >= 0) g_by_watch[listing->watch] = listing;
  }
  clear_entries(*listing);
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      add_entry(*listing, make_entry(prefix, name, e->d_type));
    }
    closedir(d);
  }
}

Listing* read_listing(const std::string& prefix) {
  struct stat st;
  if (stat(dir_of_prefix(prefix).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto key = std::make_pair(st.st_dev, st.st_ino);
  auto found = g_listings.find(key);
  if (found != g_listings.end()) return found->second.get();
  auto listing = std::make_unique<Listing>();
  fill_listing(prefix, listing.get());
  Listing* result = listing.get();
  g_listings.emplace(key, std::move(listing));
  return result;
}

// One change notice (of a watch, with its kinds of change and the name it is about, if
// any) applied to the listing it is for.
void apply_notice(int wd, std::uint32_t mask, std::string_view name) {
  auto found = g_by_watch.find(wd);
  if (found == g_by_watch.end()) return;
  Listing* listing = found->second;
  if (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
    // The directory itself went: whatever is there now is read anew.
    listing->stale = true;
    if (mask & IN_IGNORED) {
      listing->watch = -1;
      g_by_watch.erase(found);
    }
    return;
  }
  if (name.empty()) return;
  const std::string whole(name);
  if (mask & (IN_CREATE | IN_MOVED_TO)) {
    // The program's own changes are in the listing already.
    std::array<char, NAME_MAX + 1> buffer;
    if (listing->entries.count(EntryKey{upper_in(whole, buffer), whole}) != 0) return;
    const unsigned char type = (mask & IN_ISDIR) ? static_cast<unsigned char>(DT_DIR) : static_cast<unsigned char>(DT_UNKNOWN);
    add_entry(*listing, make_entry(listing->prefix, whole, type));
  } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
    remove_entry(*listing, whole);
  }
}

// The events of one read of the change notices.
struct Notice {
  int wd;
  std::uint32_t mask;
  std::string_view name;
};

// Applies every change notice that came in so far. Notices lost to an overflowing queue make
// every listing stale.
void apply_notices() {
  if (g_notices < 0) return;
  alignas(struct inotify_event) std::array<char, 65536> buffer;
  constexpr std::size_t kLargestNotice = sizeof(struct inotify_event) + NAME_MAX + 1;
  std::vector<Notice> read_now;
  for (;;) {
    ssize_t n = read(g_notices, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    read_now.clear();
    for (std::size_t at = 0; at + sizeof(struct inotify_event) <= static_cast<std::size_t>(n);) {
      struct inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      const std::size_t room = std::min<std::size_t>(event.len, static_cast<std::size_t>(n) - at - sizeof event);
      if (event.mask & IN_Q_OVERFLOW) {
        for (auto& [key, listing] : g_listings) listing->stale = true;
      } else {
        // The name is NUL-padded to the notice's length.
        read_now.push_back(Notice{event.wd, event.mask, std::string_view(name, strnlen(name, room))});
      }
      at += sizeof event + event.len;
    }
    // A name made and gone again within these notices (a temporary renamed, a flag removed)
    // is not looked at: the last notice of each name decides.
    std::set<std::pair<int, std::string_view>> gone_later;
    for (std::size_t k = read_now.size(); k-- > 0;) {
      const Notice& notice = read_now[k];
      const auto key = std::make_pair(notice.wd, notice.name);
      if (notice.mask & (IN_DELETE | IN_MOVED_FROM)) {
        gone_later.insert(key);
      } else if ((notice.mask & (IN_CREATE | IN_MOVED_TO)) && gone_later.count(key) != 0) {
        read_now[k].mask &= ~static_cast<std::uint32_t>(IN_CREATE | IN_MOVED_TO);
      }
    }
    for (const Notice& notice : read_now) apply_notice(notice.wd, notice.mask, notice.name);
    // A read that left room for another notice emptied the queue.
    if (static_cast<std::size_t>(n) + kLargestNotice <= buffer.size()) return;
  }
}

// Brings the listing up to date with what others changed. False when the prefix is no
// longer a directory.
bool refresh(const std::string& prefix, Listing* listing) {
  apply_notices();
  if (g_notices >= 0 && !listing->stale && listing->watch >= 0) return true;
  struct stat st;
  if (stat(dir_of_prefix(prefix).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  fill_listing(prefix, listing);
  return true;
}

// The kept listing of a directory prefix, or nullptr when it is no readable directory.
Listing* listing_of(const std::string& prefix) {
  auto found = g_by_prefix.find(prefix);
  if (found != g_by_prefix.end()) return found->second;
  Listing* listing = read_listing(prefix);
  if (listing) g_by_prefix.emplace(prefix, listing);
  return listing;
}

// The entry for a name in the names as kept: exactly first, otherwise without regard to case.
const Entry* find_kept_entry(const Listing& listing, std::string_view name) {
  std::array<char, NAME_MAX + 1> buffer;
  const std::string_view upper = upper_in(name, buffer);
  const auto found = listing.first_of.find(upper);
  if (found == listing.first_of.end()) return nullptr;
  // The names that differ from it in case only follow the first, the exact one among them.
  for (auto it = found->second; it != listing.entries.end() && it->upper == upper; ++it) {
    if (it->name == name) return &*it;
  }
  return &*found->second;
}

// The entry for a name; a name not kept is looked for again after the changes of others
// (where the kernel gives no change notices, only a search reads the directory again).
const Entry* find_entry(const std::string& prefix, Listing* listing, std::string_view name) {
  if (const Entry* e = find_kept_entry(*listing, name)) return e;
  if (g_notices < 0) return nullptr;
  return refresh(prefix, listing) ? find_kept_entry(*listing, name) : nullptr;
}

// A path split into the directory prefix as found on disk and its last component.
struct Located {
  std::string prefix;  // "" or ending in "/"
  std::string name;    // last component: as on disk when found, otherwise as given
  bool found = false;  // the last component exists in its directory
};

// With look_again, a last component that is not among the kept names is looked for again
// after the changes of others; without it, the kept names decide (for a name about to be
// made, where the system itself refuses or opens an exact name that another program made).
Located locate(std::string_view path, bool look_again = true) {
  Located out;
  out.prefix.reserve(path.size() + 1);
  if (!path.empty() && is_separator(path[0])) out.prefix.push_back('/');
  // A path that ends in a separator names a directory: it has no last file component.
  const bool trailing = !path.empty() && is_separator(path.back());
  bool searching = true;
  std::size_t i = 0;
  for (;;) {
    while (i < path.size() && is_separator(path[i])) ++i;
    if (i == path.size()) return out;
    std::size_t j = i;
    while (j < path.size() && !is_separator(path[j])) ++j;
    const std::string_view component = path.substr(i, j - i);
    std::size_t next = j;
    while (next < path.size() && is_separator(path[next])) ++next;
    const bool last = next == path.size();
    i = j;
    std::string_view name = component;
    bool found = false;
    if (component == "." || component == "..") {
      found = searching;
    } else if (searching) {
      Listing* listing = listing_of(out.prefix);
      const Entry* e = nullptr;
      if (listing) {
        e = last && !trailing && !look_again ? find_kept_entry(*listing, component)
                                             : find_entry(out.prefix, listing, component);
      }
      if (e) {
        name = e->name;
        found = true;
      }
    }
    searching = found;
    if (last && !trailing) {
      out.name = name;
      out.found = found;
      return out;
    }
    out.prefix += name;
    out.prefix += "/";
  }
}

void note_created(const std::string& prefix, const std::string& name, bool ordinary = true) {
  if (Listing* listing = listing_of(prefix)) {
    add_entry(*listing, Entry{upper_of(name), name, ordinary && name[0] != '.'});
  }
}

void note_removed(const std::string& prefix, const std::string& name) {
  if (Listing* listing = listing_of(prefix)) remove_entry(*listing, name);
}

bool creates(int flags) { return (flags & O_CREAT) != 0; }

}  // namespace

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t last_component(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_separator(path[i]) || path[i] == ':') start = i + 1;
  }
  return start;
}

std::string resolve(std::string_view path) {
  Located at = locate(path);
  return at.prefix + at.name;
}

bool exists(std::string_view path) {
  Located at = locate(path);
  // A name its directory does not hold, even when read again just now, is not there.
  if (!at.name.empty() && !at.found) return false;
  struct stat st;
  return stat((at.prefix + at.name).c_str(), &st) == 0;
}

bool listed(std::string_view path) { return locate(path, false).found; }

bool is_directory(std::string_view path) {
  struct stat st;
  return stat(resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_read_only(std::string_view path) {
  struct stat st;
  if (stat(resolve(path).c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

bool set_normal(std::string_view path) {
  std::string found = resolve(path);
  struct stat st;
  if (stat(found.c_str(), &st) != 0) return false;
  return chmod(found.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

int open_file(std::string_view path, int flags, mode_t mode) {
  Located at = locate(path, !creates(flags));
  if (creates(flags) && at.found) {
    // A kept name that another program removed is made again, not taken as there.
    apply_notices();
    at = locate(path, false);
  }
  std::string full = at.prefix + at.name;
  if (creates(flags) && (flags & O_EXCL) && at.found) {
    errno = EEXIST;
    return -1;
  }
  int fd = ::open(full.c_str(), flags, mode);
  if (fd >= 0 && creates(flags) && !at.found) note_created(at.prefix, at.name);
  return fd;
}

int open_as_spelled(std::string_view path, int flags) {
  const std::string full(path);
  return ::open(full.c_str(), flags & ~(O_CREAT | O_EXCL));
}

std::FILE* open_stream(std::string_view path, const char* mode) {
  Located at = locate(path);
  std::string full = at.prefix + at.name;
  std::FILE* f = std::fopen(full.c_str(), mode);
  bool may_create = mode[0] == 'w' || mode[0] == 'a';
  if (f && may_create && !at.found) note_created(at.prefix, at.name);
  return f;
}

namespace {

// Where a new name goes, found free: a name in any letter case that is there (after the
// change notices of others are read) makes it EEXIST.
bool locate_free(std::string_view to, Located* dst) {
  *dst = locate(to, false);
  if (dst->found) {
    apply_notices();
    *dst = locate(to, false);
  }
  if (dst->found) errno = EEXIST;
  return !dst->found;
}

}  // namespace

bool rename_file(std::string_view from, std::string_view to) {
  Located src = locate(from);
  Located dst;
  if (!locate_free(to, &dst)) return false;
  std::string src_path = src.prefix + src.name;
  std::string dst_path = dst.prefix + dst.name;
  if (::renameat2(AT_FDCWD, src_path.c_str(), AT_FDCWD, dst_path.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse to replace: link, which never replaces, then unlink.
    if (::link(src_path.c_str(), dst_path.c_str()) != 0) return false;
    if (::unlink(src_path.c_str()) != 0) {
      int saved = errno;
      ::unlink(dst_path.c_str());
      errno = saved;
      return false;
    }
  }
  note_removed(src.prefix, src.name);
  note_created(dst.prefix, dst.name);
  return true;
}

bool rename_replacing(std::string_view from, std::string_view to) {
  Located src = locate(from);
  Located dst = locate(to);
  std::string src_path = src.prefix + src.name;
  std::string dst_path = dst.prefix + dst.name;
  if (::rename(src_path.c_str(), dst_path.c_str()) != 0) return false;
  note_removed(src.prefix, src.name);
  if (!dst.found) note_created(dst.prefix, dst.name);
  return true;
}

bool replace_file(std::string_view temporary, std::string_view target) {
  const std::string src_path = resolve(temporary);
  int fd = ::open(src_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::fsync(fd) != 0) {
    io::close_keeping_errno(fd);
    return false;
  }
  ::close(fd);
  return rename_replacing(temporary, target);
}

bool link_file(std::string_view from, std::string_view to) {
  Located src = locate(from);
  Located dst;
  if (!locate_free(to, &dst)) return false;
  std::string src_path = src.prefix + src.name;
  std::string dst_path = dst.prefix + dst.name;
  if (::link(src_path.c_str(), dst_path.c_str()) != 0) return false;
  note_created(dst.prefix, dst.name);
  return true;
}

bool remove_file(std::string_view path) {
  Located at = locate(path);
  std::string full = at.prefix + at.name;
  if (::unlink(full.c_str()) != 0) return false;
  note_removed(at.prefix, at.name);
  return true;
}

namespace {

// The names of the pattern's directory that match its last component and are ordinary files
// (ordinary) or directories (not ordinary).
std::vector<std::string> find_entries(std::string_view pattern, bool ordinary) {
  std::vector<std::string> names;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (is_separator(pattern[i])) cut = i + 1;
  }
  std::string_view wild = pattern.substr(cut);
  std::string prefix;
  if (cut > 0) {
    Located at = locate(pattern.substr(0, cut));
    prefix = at.prefix;
  }
  Listing* listing = listing_of(prefix);
  if (!listing || !refresh(prefix, listing)) return names;
  // Names that share the pattern's literal beginning lie together in the sorted set.
  std::size_t literal = 0;
  while (literal < wild.size() && wild[literal] != '*' && wild[literal] != '?') ++literal;
  std::string start = upper_of(wild.substr(0, literal));
  for (auto it = listing->entries.lower_bound(Entry{start, std::string(), false}); it != listing->entries.end();
       ++it) {
    if (it->upper.compare(0, start.size(), start) != 0) break;
    if (it->ordinary != ordinary || !wild_match(wild, it->name)) continue;
    if (!ordinary) {
      struct stat st;
      if (it->name[0] == '.' || stat((prefix + it->name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    }
    names.push_back(it->name);
  }
  return names;
}

}  // namespace

std::vector<std::string> find_files(std::string_view pattern) { return find_entries(pattern, true); }

std::vector<std::string> find_directories(std::string_view pattern) { return find_entries(pattern, false); }

bool make_directory(std::string_view path, mode_t mode) {
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && is_separator(trimmed.back())) trimmed.remove_suffix(1);
  Located at = locate(trimmed, false);
  if (at.found) {
    apply_notices();
    at = locate(trimmed, false);
  }
  if (at.found) {
    errno = EEXIST;
    return false;
  }
  if (::mkdir((at.prefix + at.name).c_str(), mode) != 0) return false;
  note_created(at.prefix, at.name, false);
  return true;
}

namespace {

int remove_entry(const char* path, const struct stat*, int kind, struct FTW*) {
  return (kind == FTW_DP ? ::rmdir(path) : ::unlink(path)) == 0 ? 0 : -1;
}

}  // namespace

bool remove_tree(std::string_view path) {
  const std::string full = resolve(path);
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0) return errno == ENOENT;
  constexpr int kOpenDirectories = 16;
  return ::nftw(full.c_str(), remove_entry, kOpenDirectories, FTW_DEPTH | FTW_PHYS) == 0;
}

bool wild_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || ascii::upper(pattern[p]) == ascii::upper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void forget_directories() {
  for (auto& [watch, listing] : g_by_watch) inotify_rm_watch(g_notices, watch);
  apply_notices();  // the watches' last notices, which name listings about to go
  g_by_watch.clear();
  g_by_prefix.clear();
  g_listings.clear();
}

int run_program(const std::string& name, const std::vector<std::string>& args) {
  proc::ChildRun run;
  run.args.push_back(name);
  run.args.insert(run.args.end(), args.begin(), args.end());
  run.keep_input = true;
  proc::ChildResult result = proc::run_child(run);
  return result.exited ? result.status : -1;
}

}  // namespace dos
