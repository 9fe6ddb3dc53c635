// The power-cut simulator's disk: replay, durability and the states a cut leaves.
#include "tests/crash/power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace crash {
namespace {

// The descriptor number decode_fd gives for AT_FDCWD.
constexpr int kAtFdcwd = -100;

// "a/./b//c/../d" as "a/b/d" (lexically: the node holds no symbolic links).
std::string normal_path(const std::string& path) {
  // The result always begins with "/" and ".." at the top is dropped: "a/./b//c/../d" gives
  // "/a/b/d", "/../x" gives "/x", and "" gives "/".
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t slash = path.find('/', i);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string part = path.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Matches whole flags between '|' separators only: "O_RDWR|O_CREAT" holds "O_CREAT", but a longer
// name that starts with "O_CREAT" does not.
bool has_flag(const std::string& flags, const char* flag) {
  std::size_t pos = 0;
  const std::string f = flag;
  while ((pos = flags.find(f, pos)) != std::string::npos) {
    const std::size_t end = pos + f.size();
    const bool start_ok = pos == 0 || flags[pos - 1] == '|';
    const bool end_ok = end == flags.size() || flags[end] == '|';
    if (start_ok && end_ok) return true;
    pos = end;
  }
  return false;
}

// Keeps both directions in step: a directory's entries map names to inodes, and each inode's names
// lists the (directory, name) pairs that reach it; a replaced entry first drops its old inode's
// name.
void set_entry(std::vector<Inode>& v, int dir, const std::string& name, int inode) {
  auto it = v[static_cast<std::size_t>(dir)].entries.find(name);
  if (it != v[static_cast<std::size_t>(dir)].entries.end()) {
    v[static_cast<std::size_t>(it->second)].names.erase({dir, name});
  }
  v[static_cast<std::size_t>(dir)].entries[name] = inode;
  v[static_cast<std::size_t>(inode)].names.insert({dir, name});
}

void erase_entry(std::vector<Inode>& v, int dir, const std::string& name) {
  auto it = v[static_cast<std::size_t>(dir)].entries.find(name);
  if (it == v[static_cast<std::size_t>(dir)].entries.end()) return;
  v[static_cast<std::size_t>(it->second)].names.erase({dir, name});
  v[static_cast<std::size_t>(dir)].entries.erase(it);
}

int entry(const std::vector<Inode>& v, int dir, const std::string& name) {
  const auto& e = v[static_cast<std::size_t>(dir)].entries;
  auto it = e.find(name);
  return it == e.end() ? -1 : it->second;
}

void apply_data(std::string& data, const PendingCall& c) {
  // A truncation sets the size to offset, cutting or padding with zeros; a write past the end pads
  // the gap first: 2 bytes at offset 5 of a 3-byte file give 7 bytes with bytes 3 and 4 zero.
  const std::size_t at = static_cast<std::size_t>(c.offset);
  if (c.truncate) {
    data.resize(at, '\0');
    return;
  }
  if (data.size() < at + c.bytes.size()) data.resize(at + c.bytes.size(), '\0');
  data.replace(at, c.bytes.size(), c.bytes);
}

// A name call applied to a view; false when it no longer applies there.
bool apply_names(std::vector<Inode>& v, const PendingCall& c) {
  // Each case checks that the view still matches what the call saw when replayed, since a cut can
  // apply name calls while earlier ones stay unapplied.
  const int there = entry(v, c.dir, c.name);
  switch (c.call) {
    case NameCall::create:
    case NameCall::mkdir:
    case NameCall::link:
      if (there >= 0) return false;
      set_entry(v, c.dir, c.name, c.inode);
      return true;
    case NameCall::rename:
      // The source name must still reach the moved inode; a rename onto the name that already
      // holds it changes nothing.
      if (entry(v, c.from_dir, c.from_name) != c.inode) return false;
      if (there == c.inode) return true;
      // An existing target is replaced only when replace is set and the target is not a directory.
      if (there >= 0 && (!c.replace || v[static_cast<std::size_t>(there)].dir)) return false;
      erase_entry(v, c.from_dir, c.from_name);
      set_entry(v, c.dir, c.name, c.inode);
      return true;
    case NameCall::unlink:
      if (there != c.inode) return false;
      erase_entry(v, c.dir, c.name);
      return true;
    case NameCall::rmdir:
      // rmdir applies only to an empty directory.
      if (there != c.inode || !v[static_cast<std::size_t>(c.inode)].entries.empty()) return false;
      erase_entry(v, c.dir, c.name);
      return true;
  }
  return false;
}

// Whether a name call applied is not passed on to the caller.
void apply_pending(std::vector<Inode>& v, const PendingCall& c) {
  if (c.data) {
    apply_data(v[static_cast<std::size_t>(c.inode)].data, c);
  } else {
    apply_names(v, c);
  }
}

// The inode is added to both views at the same index, so one inode number stands for the same file
// in now, durable and every cut view.
int new_inode(Disk* d, bool dir) {
  Inode i;
  i.dir = dir;
  d->now.push_back(i);
  d->durable.push_back(i);
  return static_cast<int>(d->now.size()) - 1;
}

// The inode at a path of the node in the now view (-1 when none); parent and name of its last
// part when the parent is there.
int lookup(const Disk& d, const std::string& path, int* parent, std::string* name) {
  // Only paths under root are resolved, starting from inode 0. parent is set only when every
  // directory on the way exists, so a missing last name returns -1 with parent set, which create
  // and mkdir rely on; with root "/srv", "/srv/a/b" walks "a" and then looks up "b" in it.
  if (parent != nullptr) *parent = -1;
  if (path == d.root) return 0;
  if (path.compare(0, d.root.size() + 1, d.root + "/") != 0) return -1;
  int at = 0;
  std::size_t i = d.root.size() + 1;
  for (;;) {
    const std::size_t slash = path.find('/', i);
    const std::string part = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (slash == std::string::npos) {
      if (parent != nullptr && d.now[static_cast<std::size_t>(at)].dir) {
        *parent = at;
        *name = part;
      }
      return d.now[static_cast<std::size_t>(at)].dir ? entry(d.now, at, part) : -1;
    }
    if (!d.now[static_cast<std::size_t>(at)].dir) return -1;
    at = entry(d.now, at, part);
    if (at < 0) return -1;
    i = slash + 1;
  }
}

bool in_node(const Disk& d, const std::string& path) {
  // The "/" after root keeps "/srvx" outside a root of "/srv".
  return path == d.root || path.compare(0, d.root.size() + 1, d.root + "/") == 0;
}

// The absolute path of a path argument taken against a directory descriptor argument.
std::string full_path(Disk* d, long pid, const std::string& dirfd_arg, const std::string& path_arg) {
  std::string path;
  if (!decode_text(path_arg, &path)) return "";
  if (!path.empty() && path[0] == '/') return normal_path(path);
  std::string dir;
  int fd = kAtFdcwd;
  // A descriptor printed with a path anchors a relative path; AT_FDCWD with a path also becomes
  // the process's working directory for later calls.
  if (!dirfd_arg.empty() && decode_fd(dirfd_arg, &fd, &dir) && !dir.empty()) {
    if (fd == kAtFdcwd) d->cwd[pid] = dir;
    return normal_path(dir + "/" + path);
  }
  auto it = d->cwd.find(pid);
  // With neither, the path is unknown and "" is returned, which lies outside any node.
  if (it == d->cwd.end()) return "";
  return normal_path(it->second + "/" + path);
}

// The open file behind a descriptor argument: from the process's opens, else by the path the
// tracer printed with it.
OpenFile* open_file(Disk* d, long pid, const std::string& fd_arg) {
  // A descriptor not seen opened is looked up by its printed path, a " (deleted)" suffix dropped;
  // its position is unknown, so it starts at the end with append set. The pointer goes into
  // d->files and holds until that entry is erased.
  int fd = -1;
  std::string path;
  if (!decode_fd(fd_arg, &fd, &path)) return nullptr;
  auto it = d->files.find({pid, fd});
  if (it != d->files.end()) return &it->second;
  OpenFile f;
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  if (!path.empty()) f.inode = lookup(*d, normal_path(path), nullptr, nullptr);
  if (f.inode >= 0) {
    f.position = static_cast<long long>(d->now[static_cast<std::size_t>(f.inode)].data.size());
    f.append = true;
  }
  return &(d->files[{pid, fd}] = f);
}

void add_pending(Disk* d, PendingCall c, int line) {
  // step is the number this call will count as, since replay_call raises steps only after the call
  // is replayed; the now view takes the call at once, durable only when a sync picks it.
  c.step = d->steps + 1;
  c.line = line;
  apply_pending(d->now, c);
  d->pending.push_back(std::move(c));
}

void add_write(Disk* d, int inode, long long offset, std::string bytes, int line) {
  PendingCall c;
  c.data = true;
  c.inode = inode;
  c.offset = offset;
  c.bytes = std::move(bytes);
  add_pending(d, std::move(c), line);
}

void add_truncate(Disk* d, int inode, long long size, int line) {
  PendingCall c;
  c.data = true;
  c.truncate = true;
  c.inode = inode;
  c.offset = size;
  // size_before keeps the size the truncation replaced.
  c.size_before = static_cast<long long>(d->now[static_cast<std::size_t>(inode)].data.size());
  add_pending(d, std::move(c), line);
}

// Makes pending calls durable: those chosen, in their order, the rest kept pending.
void make_durable(Disk* d, const std::vector<bool>& chosen) {
  // chosen is indexed like pending; the chosen calls reach durable in pending order.
  std::vector<PendingCall> rest;
  for (std::size_t i = 0; i < d->pending.size(); ++i) {
    if (chosen[i]) {
      apply_pending(d->durable, d->pending[i]);
    } else {
      rest.push_back(std::move(d->pending[i]));
    }
  }
  d->pending = std::move(rest);
}

void sync_inode(Disk* d, int inode) {
  std::vector<bool> chosen(d->pending.size(), false);
  const bool dir = d->now[static_cast<std::size_t>(inode)].dir;
  if (!dir) {
    // A file sync makes its own data durable but none of the name calls that reach it.
    for (std::size_t i = 0; i < d->pending.size(); ++i) chosen[i] = d->pending[i].data && d->pending[i].inode == inode;
  } else {
    // The directory's name calls and, before them, those of the directories they touch.
    std::set<int> dirs = {inode};
    // Scanning from newest to oldest widens the set: for pending [create f in A, rename f from A
    // to B], fsync(B) chooses the rename, adds A, then chooses the create; from_dir counts only
    // when it is not negative.
    for (std::size_t k = d->pending.size(); k-- > 0;) {
      const PendingCall& c = d->pending[k];
      if (c.data) continue;
      if (dirs.count(c.dir) != 0 || (c.from_dir >= 0 && dirs.count(c.from_dir) != 0)) {
        chosen[k] = true;
        dirs.insert(c.dir);
        if (c.from_dir >= 0) dirs.insert(c.from_dir);
      }
    }
  }
  make_durable(d, chosen);
}

void unknown_call(Disk* d, const SysCall& call, const std::string& why) {
  // At most 20 messages are kept.
  if (d->errors.size() < 20) d->errors.push_back("line " + std::to_string(call.line) + ": " + why + ": " + describe_call(call));
}

// open, openat, creat: a descriptor, perhaps a new file, perhaps a truncation.
StepKind replay_open(Disk* d, const SysCall& call, const std::string& path, const std::string& flags) {
  const int fd = static_cast<int>(call.result);
  // The returned descriptor number may still hold an entry with no close line seen; it goes first.
  d->files.erase({call.pid, fd});
  OpenFile f;
  if (path.empty() || !in_node(*d, path)) {
    // A file outside the node still gets a default entry, so later calls on the descriptor find it
    // here.
    d->files[{call.pid, fd}] = f;
    return StepKind::none;
  }
  const bool writes = has_flag(flags, "O_WRONLY") || has_flag(flags, "O_RDWR");
  int parent = -1;
  std::string name;
  int inode = lookup(*d, path, &parent, &name);
  StepKind kind = StepKind::none;
  if (inode < 0) {
    // Without O_CREAT, or with no parent directory, the file should have been in the node already.
    if (!has_flag(flags, "O_CREAT") || parent < 0) {
      unknown_call(d, call, "a file the node did not hold was opened");
      d->files[{call.pid, fd}] = f;
      return StepKind::none;
    }
    inode = new_inode(d, false);
    PendingCall c;
    c.call = NameCall::create;
    c.inode = inode;
    c.dir = parent;
    c.name = name;
    add_pending(d, std::move(c), call.line);
    kind = StepKind::change;
  } else if (writes && has_flag(flags, "O_TRUNC") && !d->now[static_cast<std::size_t>(inode)].data.empty()) {
    add_truncate(d, inode, 0, call.line);
    kind = StepKind::change;
  }
  f.inode = inode;
  f.append = has_flag(flags, "O_APPEND");
  d->files[{call.pid, fd}] = f;
  return kind;
}

StepKind replay_write(Disk* d, const SysCall& call, OpenFile* f, long long offset, bool positioned,
                      std::string bytes) {
  // A failed, empty or untracked write changes no data, but a plain write with a positive result
  // still moves the descriptor's position.
  if (f == nullptr || f->inode < 0 || call.result <= 0) {
    if (f != nullptr && !positioned && call.result > 0) f->position += call.result;
    return StepKind::none;
  }
  // A short write stored only its first result bytes.
  if (static_cast<long long>(bytes.size()) > call.result) bytes.resize(static_cast<std::size_t>(call.result));
  if (!positioned) {
    // Position 10 and result 4 write at 10 and leave position 14; with append the write goes at
    // the file's current end in now.
    offset = f->append ? static_cast<long long>(d->now[static_cast<std::size_t>(f->inode)].data.size()) : f->position;
    f->position = offset + call.result;
  }
  add_write(d, f->inode, offset, std::move(bytes), call.line);
  return StepKind::change;
}

StepKind replay_rename(Disk* d, const SysCall& call, const std::string& from, const std::string& to, bool noreplace) {
  const bool from_in = in_node(*d, from), to_in = in_node(*d, to);
  // A rename with neither side in the node leaves it unchanged.
  if (!from_in && !to_in) return StepKind::none;
  int from_dir = -1, to_dir = -1;
  std::string from_name, to_name;
  const int inode = from_in ? lookup(*d, from, &from_dir, &from_name) : -1;
  if (!from_in || inode < 0 || from_dir < 0) {
    unknown_call(d, call, "a rename into the node of a file it did not hold");
    return StepKind::none;
  }
  PendingCall c;
  c.inode = inode;
  // Moving a name out of the node is, for the node, the removal of that name.
  if (!to_in) {
    c.call = NameCall::unlink;
    c.dir = from_dir;
    c.name = from_name;
    add_pending(d, std::move(c), call.line);
    return StepKind::change;
  }
  const int there = lookup(*d, to, &to_dir, &to_name);
  if (to_dir < 0) {
    unknown_call(d, call, "a rename into a directory the node did not hold");
    return StepKind::none;
  }
  c.call = NameCall::rename;
  c.dir = to_dir;
  c.name = to_name;
  c.from_dir = from_dir;
  c.from_name = from_name;
  c.replace = !noreplace;
  // replaced holds the inode the target name reached before, or -1 when there was none or it was
  // the moved inode itself.
  c.replaced = there != inode ? there : -1;
  add_pending(d, std::move(c), call.line);
  return StepKind::change;
}

StepKind replay_name(Disk* d, const SysCall& call, const std::string& path, NameCall what, int inode_of_link) {
  if (!in_node(*d, path)) return StepKind::none;
  int parent = -1;
  std::string name;
  const int there = lookup(*d, path, &parent, &name);
  if (parent < 0) {
    unknown_call(d, call, "a name in a directory the node did not hold");
    return StepKind::none;
  }
  PendingCall c;
  c.call = what;
  c.dir = parent;
  c.name = name;
  if (what == NameCall::mkdir) {
    // mkdir makes its directory's inode at once, so it exists in both views.
    c.inode = new_inode(d, true);
  } else if (what == NameCall::link) {
    c.inode = inode_of_link;
  } else {
    // unlink and rmdir need the name to be present in now.
    if (there < 0) {
      unknown_call(d, call, "a name the node did not hold was removed");
      return StepKind::none;
    }
    c.inode = there;
  }
  add_pending(d, std::move(c), call.line);
  return StepKind::change;
}

// A missing argument reads as "".
std::string arg(const SysCall& call, std::size_t k) { return k < call.args.size() ? call.args[k] : std::string(); }

long long number_arg(const SysCall& call, std::size_t k) {
  long long v = 0;
  // -1 when the argument is missing or not a number.
  return decode_number(arg(call, k), &v) ? v : -1;
}

bool touches_node(Disk* d, const SysCall& call) {
  // True when any argument is an absolute path text, or a descriptor's printed path, inside the
  // node.
  for (const std::string& a : call.args) {
    std::string text;
    int fd = 0;
    if (decode_text(a, &text) && !text.empty() && text[0] == '/' && in_node(*d, normal_path(text))) return true;
    if (a.find('<') != std::string::npos && decode_fd(a, &fd, &text) && in_node(*d, normal_path(text))) return true;
  }
  return false;
}

// Reads a directory of base into the view; false with a reason.
bool load_dir(Disk* d, const std::string& path, const std::string& relative, int inode,
              std::map<std::pair<dev_t, ino_t>, int>* seen, std::string* why) {
  // seen maps a regular file's device and inode number to its model inode, so a second hard link
  // becomes another name for the same inode; directories never enter it. lstat does not follow
  // links, so a symbolic link counts as neither file nor directory.
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    *why = "can't read the directory " + path;
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // Sorting the names numbers the inodes in the same order on every load.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string child = path + "/" + name;
    struct stat st;
    if (lstat(child.c_str(), &st) != 0) {
      *why = "can't stat " + child;
      return false;
    }
    auto it = seen->find({st.st_dev, st.st_ino});
    if (it != seen->end()) {
      set_entry(d->now, inode, name, it->second);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int sub = new_inode(d, true);
      set_entry(d->now, inode, name, sub);
      if (!load_dir(d, child, relative + name + "/", sub, seen, why)) return false;
    } else if (S_ISREG(st.st_mode)) {
      const int file = new_inode(d, false);
      (*seen)[{st.st_dev, st.st_ino}] = file;
      // base_paths grows with now so the new inode can index it; it keeps the relative path of the
      // file's first name.
      d->base_paths.resize(d->now.size());
      d->base_paths[static_cast<std::size_t>(file)] = relative + name;
      std::ifstream in(child, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (!in) {
        *why = "can't read " + child;
        return false;
      }
      d->now[static_cast<std::size_t>(file)].data = bytes.str();
      set_entry(d->now, inode, name, file);
    } else {
      *why = child + " is neither a file nor a directory";
      return false;
    }
  }
  return true;
}

// 64-bit FNV-1a over the bytes, then one more round with 0xff to close each string.
void hash_bytes(std::uint64_t* h, const std::string& bytes) {
  for (unsigned char c : bytes) {
    *h ^= c;
    *h *= 1099511628211ull;
  }
  *h ^= 0xff;
  *h *= 1099511628211ull;
}

// Each name is hashed with its full relative path, so moving a file changes the hash even when its
// bytes do not; an empty directory still counts through its name.
void hash_dir(const std::vector<Inode>& v, int dir, const std::string& prefix, std::uint64_t* h) {
  for (const auto& [name, inode] : v[static_cast<std::size_t>(dir)].entries) {
    hash_bytes(h, prefix + name);
    const Inode& i = v[static_cast<std::size_t>(inode)];
    if (i.dir) {
      hash_dir(v, inode, prefix + name + "/", h);
    } else {
      hash_bytes(h, i.data);
    }
  }
}

bool write_dir(const std::vector<Inode>& v, int dir, const std::string& path, std::map<int, std::string>* written,
               std::string* why) {
  // mkdir fails on an existing path, so the target must be new; written maps an inode to its first
  // written path, and its later names become hard links to it.
  if (mkdir(path.c_str(), 0755) != 0) {
    *why = "can't make the directory " + path;
    return false;
  }
  for (const auto& [name, inode] : v[static_cast<std::size_t>(dir)].entries) {
    const std::string child = path + "/" + name;
    const Inode& i = v[static_cast<std::size_t>(inode)];
    if (i.dir) {
      if (!write_dir(v, inode, child, written, why)) return false;
      continue;
    }
    auto it = written->find(inode);
    if (it != written->end()) {
      if (link(it->second.c_str(), child.c_str()) != 0) {
        *why = "can't link " + child;
        return false;
      }
      continue;
    }
    std::ofstream out(child, std::ios::binary);
    out.write(i.data.data(), static_cast<std::streamsize>(i.data.size()));
    out.close();
    if (!out) {
      *why = "can't write " + child;
      return false;
    }
    (*written)[inode] = child;
  }
  return true;
}

void pool_dir(const Disk& disk, const std::vector<Inode>& v, int dir, const std::string& path, const std::string& pool,
              std::vector<std::pair<std::string, std::string>>* out) {
  for (const auto& [name, inode] : v[static_cast<std::size_t>(dir)].entries) {
    const std::string child = path + "/" + name;
    if (v[static_cast<std::size_t>(inode)].dir) {
      pool_dir(disk, v, inode, child, pool, out);
    } else if (inode < disk.base_inodes && !disk.base_paths[static_cast<std::size_t>(inode)].empty()) {
      out->push_back({child, pool + "/" + disk.base_paths[static_cast<std::size_t>(inode)]});
    }
  }
}

void compare_dir(const std::vector<Inode>& v, int dir, const std::string& path, std::vector<std::string>* diffs,
                 std::size_t limit) {
  // A directory that can't be opened reads as empty, so each model entry under it is reported as
  // missing; names on disk but not in the model come first, then the model's entries, stopping at
  // limit.
  std::set<std::string> on_disk;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") on_disk.insert(name);
    }
    closedir(d);
  }
  for (const std::string& name : on_disk) {
    if (v[static_cast<std::size_t>(dir)].entries.count(name) == 0 && diffs->size() < limit) {
      diffs->push_back(path + "/" + name + ": on disk, not in the model");
    }
  }
  for (const auto& [name, inode] : v[static_cast<std::size_t>(dir)].entries) {
    const std::string child = path + "/" + name;
    if (diffs->size() >= limit) return;
    if (on_disk.count(name) == 0) {
      diffs->push_back(child + ": in the model, not on disk");
      continue;
    }
    const Inode& i = v[static_cast<std::size_t>(inode)];
    if (i.dir) {
      compare_dir(v, inode, child, diffs, limit);
      continue;
    }
    std::ifstream in(child, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string real = bytes.str();
    if (real != i.data) {
      // at is the first differing byte, or the shorter size when one is a prefix: "abcd" against
      // "abXd" gives 2, "ab" against "abc" gives 2.
      std::size_t at = 0;
      while (at < real.size() && at < i.data.size() && real[at] == i.data[at]) ++at;
      diffs->push_back(child + ": " + std::to_string(real.size()) + " bytes on disk, " + std::to_string(i.data.size()) +
                       " in the model, first difference at " + std::to_string(at));
    }
  }
}

}  // namespace

bool load_disk(const std::string& base, const std::string& root, Disk* disk, std::string* why) {
  *disk = Disk();
  disk->root = normal_path(root);
  // Inode 0 is the root; load_dir's entries for it and every later index depend on this order.
  new_inode(disk, true);
  std::map<std::pair<dev_t, ino_t>, int> seen;
  if (!load_dir(disk, base, "", 0, &seen, why)) return false;
  disk->durable = disk->now;
  // The loaded tree is both now and durable; base_inodes marks where inodes made during replay
  // begin.
  disk->base_inodes = static_cast<int>(disk->now.size());
  // base_paths covers every base inode, left empty for directories.
  disk->base_paths.resize(disk->now.size());
  return true;
}

std::string path_of(const Disk& disk, int inode) {
  // The name taken is the first in the inode's names; "" when the inode, or a directory above it,
  // has no name left in now.
  if (inode == 0) return disk.root;
  const Inode& i = disk.now[static_cast<std::size_t>(inode)];
  if (i.names.empty()) return "";
  const auto& [dir, name] = *i.names.begin();
  const std::string up = path_of(disk, dir);
  return up.empty() ? "" : up + "/" + name;
}

StepKind replay_call(Disk* d, const SysCall& call) {
  const std::string& n = call.name;
  const long pid = call.pid;
  // Failed calls and calls whose result the tracer did not see changed nothing and are skipped.
  if (call.result < 0) return StepKind::none;
  StepKind kind = StepKind::none;
  if (n == "openat" || n == "open" || n == "creat") {
    const bool at = n == "openat";
    const std::string path = full_path(d, pid, at ? arg(call, 0) : "", arg(call, at ? 1 : 0));
    // creat is replayed as an open with fixed flags.
    const std::string flags = n == "creat" ? "O_WRONLY|O_CREAT|O_TRUNC" : arg(call, at ? 2 : 1);
    kind = replay_open(d, call, path, flags);
  } else if (n == "close") {
    int fd = -1;
    std::string path;
    if (decode_fd(arg(call, 0), &fd, &path)) d->files.erase({pid, fd});
  } else if (n == "dup" || n == "dup2" || n == "dup3" || (n == "fcntl" && arg(call, 1).rfind("F_DUPFD", 0) == 0)) {
    OpenFile* f = open_file(d, pid, arg(call, 0));
    if (f != nullptr) {
      // The new descriptor gets its own copy of the open file, so the two positions move apart
      // from then on.
      const OpenFile copy = *f;
      d->files[{pid, static_cast<int>(call.result)}] = copy;
    }
  } else if (n == "clone" || n == "clone3" || n == "fork" || n == "vfork") {
    const long child = static_cast<long>(call.result);
    // Iterating a copy lets the loop insert into d->files; insert keeps any entry the child
    // already has.
    for (const auto& [key, f] : std::map<std::pair<long, int>, OpenFile>(d->files)) {
      if (key.first == pid) d->files.insert({{child, key.second}, f});
    }
    if (d->cwd.count(pid) != 0) d->cwd.insert({child, d->cwd[pid]});
  } else if (n == "chdir") {
    const std::string path = full_path(d, pid, "", arg(call, 0));
    if (!path.empty()) d->cwd[pid] = path;
  } else if (n == "write" || n == "pwrite64") {
    std::string bytes;
    if (!decode_text(arg(call, 1), &bytes)) {
      unknown_call(d, call, "a write whose bytes the trace does not hold");
      return StepKind::none;
    }
    const bool positioned = n == "pwrite64";
    // pwrite64's offset is its fourth argument.
    kind = replay_write(d, call, open_file(d, pid, arg(call, 0)), positioned ? number_arg(call, 3) : 0, positioned,
                        std::move(bytes));
  } else if (n == "writev" || n == "pwritev" || n == "pwritev2") {
    std::string bytes;
    if (!decode_iovecs(arg(call, 1), &bytes)) {
      unknown_call(d, call, "a write whose bytes the trace does not hold");
      return StepKind::none;
    }
    // writev has no offset, and -1 makes the write unpositioned.
    const long long offset = n == "writev" ? -1 : number_arg(call, 3);
    kind = replay_write(d, call, open_file(d, pid, arg(call, 0)), offset, offset >= 0, std::move(bytes));
  } else if (n == "lseek") {
    // lseek's result is the new position.
    if (OpenFile* f = open_file(d, pid, arg(call, 0))) f->position = call.result;
  } else if (n == "read") {
    // A raw read's result is the count read, which advances the position.
    if (OpenFile* f = open_file(d, pid, arg(call, 0))) f->position += call.result;
  } else if (n == "ftruncate" || n == "truncate") {
    int inode = -1;
    if (n == "ftruncate") {
      const OpenFile* f = open_file(d, pid, arg(call, 0));
      inode = f == nullptr ? -1 : f->inode;
    } else {
      const std::string path = full_path(d, pid, "", arg(call, 0));
      inode = in_node(*d, path) ? lookup(*d, path, nullptr, nullptr) : -1;
    }
    if (inode >= 0) {
      // The new size is the second argument.
      add_truncate(d, inode, number_arg(call, 1), call.line);
      kind = StepKind::change;
    }
  } else if (n == "rename" || n == "renameat" || n == "renameat2") {
    const bool at = n != "rename";
    const std::string from = full_path(d, pid, at ? arg(call, 0) : "", arg(call, at ? 1 : 0));
    const std::string to = full_path(d, pid, at ? arg(call, 2) : "", arg(call, at ? 3 : 1));
    const std::string flags = n == "renameat2" ? arg(call, 4) : "";
    // Exchanging two names is not modelled; it is reported only when it touches the node.
    if (has_flag(flags, "RENAME_EXCHANGE")) {
      if (in_node(*d, from) || in_node(*d, to)) unknown_call(d, call, "an exchange of two names");
      return StepKind::none;
    }
    kind = replay_rename(d, call, from, to, has_flag(flags, "RENAME_NOREPLACE"));
  } else if (n == "link" || n == "linkat") {
    const bool at = n == "linkat";
    const std::string from = full_path(d, pid, at ? arg(call, 0) : "", arg(call, at ? 1 : 0));
    const std::string to = full_path(d, pid, at ? arg(call, 2) : "", arg(call, at ? 3 : 1));
    // A link whose new name lies outside the node changes nothing there.
    if (!in_node(*d, to)) return StepKind::none;
    const int inode = in_node(*d, from) ? lookup(*d, from, nullptr, nullptr) : -1;
    if (inode < 0) {
      unknown_call(d, call, "a link into the node of a file it did not hold");
      return StepKind::none;
    }
    kind = replay_name(d, call, to, NameCall::link, inode);
  } else if (n == "unlink" || n == "unlinkat" || n == "rmdir") {
    const bool at = n == "unlinkat";
    const std::string path = full_path(d, pid, at ? arg(call, 0) : "", arg(call, at ? 1 : 0));
    // unlinkat removes a directory only with AT_REMOVEDIR.
    const bool dir = n == "rmdir" || (at && has_flag(arg(call, 2), "AT_REMOVEDIR"));
    kind = replay_name(d, call, path, dir ? NameCall::rmdir : NameCall::unlink, -1);
  } else if (n == "mkdir" || n == "mkdirat") {
    const bool at = n == "mkdirat";
    const std::string path = full_path(d, pid, at ? arg(call, 0) : "", arg(call, at ? 1 : 0));
    kind = replay_name(d, call, path, NameCall::mkdir, -1);
  } else if (n == "fsync" || n == "fdatasync") {
    const OpenFile* f = open_file(d, pid, arg(call, 0));
    if (f != nullptr && f->inode >= 0) {
      sync_inode(d, f->inode);
      kind = StepKind::sync;
    }
  } else if (n == "syncfs" || n == "sync") {
    const OpenFile* f = n == "sync" ? nullptr : open_file(d, pid, arg(call, 0));
    // sync, or syncfs on a tracked file, makes every pending call durable in order.
    if (n == "sync" || (f != nullptr && f->inode >= 0)) {
      make_durable(d, std::vector<bool>(d->pending.size(), true));
      kind = StepKind::sync;
    }
  } else if (n == "symlink" || n == "symlinkat" || n == "mknod" || n == "mknodat" || n == "copy_file_range" ||
             n == "sendfile" || n == "splice" || n == "fallocate") {
    // Calls the model does not know are reported only when an argument reaches into the node.
    if (touches_node(d, call)) unknown_call(d, call, "a call the model does not know");
  }
  // steps counts only calls that changed or synced something.
  if (kind != StepKind::none) ++d->steps;
  return kind;
}

Cut make_cut(const Disk& disk, CutKind kind, unsigned seed) {
  Cut cut;
  const std::size_t n = disk.pending.size();
  // kept keeps every pending call, worst and random choose call by call below, and any other kind
  // keeps none.
  cut.keep.assign(n, kind == CutKind::kept);
  if (kind == CutKind::worst) {
    for (std::size_t i = 0; i < n; ++i) {
      const PendingCall& c = disk.pending[i];
      if (c.data) {
        const std::string path = path_of(disk, c.inode);
        const std::string msg = disk.root + "/msg/";
        // worst keeps the data of files under root/msg/ ending in ".MSG" or ".msg", and among name
        // calls only removals.
        const bool stored = path.compare(0, msg.size(), msg) == 0 && path.size() > 4 &&
                            (path.compare(path.size() - 4, 4, ".MSG") == 0 || path.compare(path.size() - 4, 4, ".msg") == 0);
        cut.keep[i] = stored;
      } else {
        cut.keep[i] = c.call == NameCall::unlink || c.call == NameCall::rmdir;
      }
    }
  } else if (kind == CutKind::random) {
    std::mt19937 random(seed);
    std::map<int, std::vector<std::size_t>> writes;  // inode -> its pending data calls
    for (std::size_t i = 0; i < n; ++i) {
      if (disk.pending[i].data) {
        writes[disk.pending[i].inode].push_back(i);
      } else {
        // Each name call is kept on a coin flip from the seeded generator, so one seed gives the
        // same cut.
        cut.keep[i] = (random() & 1) != 0;
      }
    }
    for (const auto& [inode, calls] : writes) {
      // Each inode keeps a prefix of its data calls: with 3 writes, kept is 0, 1, 2 or 3 and the
      // first kept calls stay.
      const std::size_t kept = std::uniform_int_distribution<std::size_t>(0, calls.size())(random);
      for (std::size_t k = 0; k < kept; ++k) cut.keep[calls[k]] = true;
    }
  }
  return cut;
}

std::vector<Inode> cut_view(const Disk& disk, const Cut& cut) {
  // Starts from the durable view; data of an inode stops at its first call not kept, so keep [yes,
  // no, yes] on one inode applies only the first. Name calls apply one by one, apply_names
  // skipping those that no longer fit.
  std::vector<Inode> view = disk.durable;
  std::set<int> stopped;  // inodes whose data stopped at a call not kept
  for (std::size_t i = 0; i < disk.pending.size(); ++i) {
    const PendingCall& c = disk.pending[i];
    const bool keep = i < cut.keep.size() && cut.keep[i];
    if (c.data) {
      if (!keep) stopped.insert(c.inode);
      if (keep && stopped.count(c.inode) == 0) apply_data(view[static_cast<std::size_t>(c.inode)].data, c);
    } else if (keep) {
      apply_names(view, c);
    }
  }
  return view;
}

std::uint64_t view_hash(const std::vector<Inode>& view) {
  // The FNV-1a offset basis.
  std::uint64_t h = 14695981039346656037ull;
  hash_dir(view, 0, "", &h);
  return h;
}

bool write_view(const std::vector<Inode>& view, const std::string& dir, std::string* why) {
  std::map<int, std::string> written;
  return write_dir(view, 0, dir, &written, why);
}

std::vector<std::pair<std::string, std::string>> pooled_files(const Disk& disk, const std::vector<Inode>& view,
                                                              const std::string& root, const std::string& pool) {
  std::vector<std::pair<std::string, std::string>> out;
  pool_dir(disk, view, 0, root, pool, &out);
  return out;
}

// Each pool path is filled once, from the first file mapped to it, overwriting what it held; then
// every file is replaced by a hard link to its pool path.
bool adopt_files(const std::vector<std::pair<std::string, std::string>>& files, std::string* why) {
  std::set<std::string> written;
  for (const auto& [path, pooled] : files) {
    if (written.insert(pooled).second) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      std::ofstream out(pooled, std::ios::binary | std::ios::trunc);
      const std::string b = bytes.str();
      out.write(b.data(), static_cast<std::streamsize>(b.size()));
      out.close();
      if (!in || !out) {
        *why = "can't put " + path + " into " + pooled;
        return false;
      }
    }
    if (unlink(path.c_str()) != 0 || link(pooled.c_str(), path.c_str()) != 0) {
      *why = "can't link " + pooled + " as " + path;
      return false;
    }
  }
  return true;
}

std::vector<std::string> compare_view(const std::vector<Inode>& view, const std::string& dir, std::size_t limit) {
  std::vector<std::string> diffs;
  // The differences stop at limit.
  compare_dir(view, 0, dir, &diffs, limit);
  return diffs;
}

}  // namespace crash
