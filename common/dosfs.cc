// The DOS file services on POSIX.
//
// Each directory that a path passes through is read once and kept as a sorted set of its
// names, keyed by the directory's device and inode, so that finding a name without regard
// to case costs a lookup, not a directory read. The program's own creates, renames and
// deletes update the kept sets.
#include "common/dosfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace dos {
namespace {

struct Entry {
  std::string upper;  // the name with ASCII letters upper-cased
  std::string name;   // the name as on disk
  bool ordinary;      // a regular file (links count as what they point to), not a dot-file
};

struct EntryLess {
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.upper != b.upper) return a.upper < b.upper;
    return a.name < b.name;
  }
};

using Listing = std::set<Entry, EntryLess>;

// Listings by directory identity, and the directory prefixes already seen.
std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Listing>> g_listings;
std::map<std::string, Listing*> g_by_prefix;
Listing g_empty;

std::string upper_of(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The directory a prefix names ("" is the current directory; otherwise it ends in "/").
std::string dir_of_prefix(const std::string& prefix) { return prefix.empty() ? "." : prefix; }

Listing* read_listing(const std::string& prefix) {
  std::string dir = dir_of_prefix(prefix);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto key = std::make_pair(st.st_dev, st.st_ino);
  auto found = g_listings.find(key);
  if (found != g_listings.end()) return found->second.get();
  auto listing = std::make_unique<Listing>();
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      bool regular = false;
      if (e->d_type == DT_REG) {
        regular = true;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat fst;
        std::string full = prefix + name;
        regular = stat(full.c_str(), &fst) == 0 && S_ISREG(fst.st_mode);
      }
      listing->insert(Entry{upper_of(name), name, regular && name[0] != '.'});
    }
    closedir(d);
  }
  Listing* result = listing.get();
  g_listings.emplace(key, std::move(listing));
  return result;
}

// The kept listing of a directory prefix, or nullptr when it is no readable directory.
Listing* listing_of(const std::string& prefix) {
  auto found = g_by_prefix.find(prefix);
  if (found != g_by_prefix.end()) return found->second;
  Listing* listing = read_listing(prefix);
  if (listing) g_by_prefix.emplace(prefix, listing);
  return listing;
}

// The entry for a name: exactly first, otherwise without regard to case.
const Entry* find_entry(const Listing& listing, std::string_view name) {
  std::string upper = upper_of(name);
  auto exact = listing.find(Entry{upper, std::string(name), false});
  if (exact != listing.end()) return &*exact;
  auto it = listing.lower_bound(Entry{upper, std::string(), false});
  if (it != listing.end() && it->upper == upper) return &*it;
  return nullptr;
}

// A path split into the directory prefix as found on disk and its last component.
struct Located {
  std::string prefix;  // "" or ending in "/"
  std::string name;    // last component: as on disk when found, otherwise as given
  bool found = false;  // the last component exists in its directory
};

Located locate(std::string_view path) {
  Located out;
  std::vector<std::string> components;
  std::size_t i = 0;
  if (!path.empty() && is_separator(path[0])) out.prefix.push_back('/');
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    std::size_t j = i;
    while (j < path.size() && !is_separator(path[j])) ++j;
    if (j > i) components.emplace_back(path.substr(i, j - i));
    i = j;
  }
  // A path that ends in a separator names a directory: it has no last file component.
  bool trailing = !path.empty() && is_separator(path.back());
  bool searching = true;
  for (std::size_t k = 0; k < components.size(); ++k) {
    const std::string& component = components[k];
    std::string name = component;
    bool found = false;
    if (component == "." || component == "..") {
      found = searching;
    } else if (searching) {
      Listing* listing = listing_of(out.prefix);
      if (const Entry* e = listing ? find_entry(*listing, component) : nullptr) {
        name = e->name;
        found = true;
      }
    }
    searching = found;
    if (k + 1 == components.size() && !trailing) {
      out.name = name;
      out.found = found;
      return out;
    }
    out.prefix += name;
    out.prefix += "/";
  }
  return out;
}

void note_created(const std::string& prefix, const std::string& name) {
  if (Listing* listing = listing_of(prefix)) {
    listing->insert(Entry{upper_of(name), name, name[0] != '.'});
  }
}

void note_removed(const std::string& prefix, const std::string& name) {
  if (Listing* listing = listing_of(prefix)) listing->erase(Entry{upper_of(name), name, false});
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
  struct stat st;
  return stat(resolve(path).c_str(), &st) == 0;
}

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
  Located at = locate(path);
  std::string full = at.prefix + at.name;
  if (creates(flags) && (flags & O_EXCL) && at.found) {
    errno = EEXIST;
    return -1;
  }
  int fd = ::open(full.c_str(), flags, mode);
  if (fd >= 0 && creates(flags) && !at.found) note_created(at.prefix, at.name);
  return fd;
}

std::FILE* open_stream(std::string_view path, const char* mode) {
  Located at = locate(path);
  std::string full = at.prefix + at.name;
  std::FILE* f = std::fopen(full.c_str(), mode);
  bool may_create = mode[0] == 'w' || mode[0] == 'a';
  if (f && may_create && !at.found) note_created(at.prefix, at.name);
  return f;
}

bool rename_file(std::string_view from, std::string_view to) {
  Located src = locate(from);
  Located dst = locate(to);
  if (dst.found) {
    errno = EEXIST;
    return false;
  }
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

bool remove_file(std::string_view path) {
  Located at = locate(path);
  std::string full = at.prefix + at.name;
  if (::unlink(full.c_str()) != 0) return false;
  note_removed(at.prefix, at.name);
  return true;
}

std::vector<std::string> find_files(std::string_view pattern) {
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
  if (!listing) return names;
  // Names that share the pattern's literal beginning lie together in the sorted set.
  std::size_t literal = 0;
  while (literal < wild.size() && wild[literal] != '*' && wild[literal] != '?') ++literal;
  std::string start = upper_of(wild.substr(0, literal));
  for (auto it = listing->lower_bound(Entry{start, std::string(), false}); it != listing->end(); ++it) {
    if (it->upper.compare(0, start.size(), start) != 0) break;
    if (it->ordinary && wild_match(wild, it->name)) names.push_back(it->name);
  }
  return names;
}

bool wild_match(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || upper_char(pattern[p]) == upper_char(name[n]))) {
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
  g_by_prefix.clear();
  g_listings.clear();
}

int run_program(const std::string& name, const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::vector<std::string> all;
  all.push_back(name);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    pid_t done;
    do {
      done = waitpid(pid, &wstatus, 0);
    } while (done < 0 && errno == EINTR);
    if (done == pid && WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
  }
  forget_directories();
  return status;
}

}  // namespace dos
