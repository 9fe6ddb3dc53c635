// The order of destructive steps and syncs.
#include "tests/crash/sync_order.h"

#include <set>

#include "common/ascii.h"

namespace crash {
namespace {

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A busy flag, its template or temporary, or a lock file.
bool is_flag_or_lock(const std::string& name) {
  const std::string up = ascii::upper_of(name);
  return up.find(".BSY") != std::string::npos || ends_with(up, ".LCK") || ends_with(up, ".LOCK");
}

// A packet, a mail archive or a list by its name.
bool carries_mail(const std::string& name) {
  const std::string up = ascii::upper_of(name);
  const std::size_t dot = up.rfind('.');
  if (dot == std::string::npos || up.size() - dot != 4) return false;
  const std::string ext = up.substr(dot + 1);
  if (ext == "PKT" || ext == "REQ") return true;
  if ((ext[1] == 'U' && ext[2] == 'T') || (ext[1] == 'L' && ext[2] == 'O')) return true;
  if (ext[0] == 'N' && (ext[2] == 'T' || ext[2] == 'O')) return true;
  return ext[0] == 'M' && ext[1] == 'O' && ext[2] >= '0' && ext[2] <= '9';
}

// A name that begins with a dot in the holding area, or a file under one: the archiver's work
// directory and its links and copies, whose result reaches the holding area by a rename.
bool in_work_directory(const Disk& disk, const std::string& path) {
  const std::size_t start = disk.root.size() + 1;
  const std::size_t slash = path.find('/', start);
  return slash != std::string::npos && path.find("/.", slash) != std::string::npos;
}

std::string entry_path(const Disk& disk, int dir, const std::string& name) {
  const std::string up = path_of(disk, dir);
  return up.empty() ? "" : up + "/" + name;
}

// What a new pending call destroys, or "" when it destroys nothing.
std::string destroys(const Disk& disk, const PendingCall& c) {
  if (c.data) {
    const std::string path = path_of(disk, c.inode);
    if (c.inode < disk.base_inodes && is_stored_message_path(disk, path)) return "a write into " + path;
    if (c.truncate && c.offset < c.size_before && in_holding_area(disk, path) && carries_mail(base_name(path)) &&
        !in_work_directory(disk, path)) {
      return "a truncation of " + path;
    }
    return "";
  }
  const std::string path = entry_path(disk, c.dir, c.name);
  if (c.call == NameCall::unlink) {
    if (is_stored_message_path(disk, path)) return "an unlink of " + path;
    if (in_holding_area(disk, path) && carries_mail(c.name) && !in_work_directory(disk, path)) {
      return "an unlink of " + path;
    }
  }
  if (c.call == NameCall::rename && c.replaced >= 0 && in_holding_area(disk, path) && !is_flag_or_lock(c.name) &&
      !in_work_directory(disk, path)) {
    return "a rename over " + path;
  }
  return "";
}

// True for a pending call that carries mail on: a write to a file of the holding area, or a
// name set there.
bool replaces(const Disk& disk, const std::set<int>& flags, const PendingCall& c, std::string* what) {
  if (flags.count(c.inode) != 0) return false;
  if (c.data) {
    // Under any of the file's names.
    for (const auto& [dir, name] : disk.now[static_cast<std::size_t>(c.inode)].names) {
      const std::string path = entry_path(disk, dir, name);
      if (path.empty() || !in_holding_area(disk, path) || is_flag_or_lock(name) || in_work_directory(disk, path)) {
        continue;
      }
      *what = "the write to " + path + " at line " + std::to_string(c.line);
      return true;
    }
    return false;
  }
  if (c.call == NameCall::unlink || c.call == NameCall::rmdir) return false;
  const std::string path = entry_path(disk, c.dir, c.name);
  if (path.empty() || !in_holding_area(disk, path) || is_flag_or_lock(c.name) || in_work_directory(disk, path)) {
    return false;
  }
  *what = "the name " + path + " set at line " + std::to_string(c.line);
  return true;
}

// "an unlink of /node/hold/00640001.OUT" as "an unlink of hold/*.OUT".
std::string kind_of(const Disk& disk, const std::string& destroyed) {
  const std::size_t at = destroyed.find(disk.root + "/");
  if (at == std::string::npos) return destroyed;
  const std::string path = destroyed.substr(at + disk.root.size() + 1);
  const std::size_t slash = path.find('/');
  const std::size_t dot = path.rfind('.');
  return destroyed.substr(0, at) + path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "*" +
         (dot == std::string::npos ? "" : path.substr(dot));
}

}  // namespace

bool is_stored_message_path(const Disk& disk, const std::string& path) {
  const std::string msg = disk.root + "/msg/";
  if (path.compare(0, msg.size(), msg) != 0 || path.find('/', msg.size()) != std::string::npos) return false;
  return ends_with(ascii::upper_of(path), ".MSG");
}

bool in_holding_area(const Disk& disk, const std::string& path) {
  const std::string hold = disk.root + "/hold";
  if (path.compare(0, hold.size(), hold) != 0 || path.size() <= hold.size()) return false;
  const char next = path[hold.size()];
  // The holding area, and its outbounds of other zones beside it ("hold.002").
  return next == '/' || (next == '.' && path.find('/', hold.size()) != std::string::npos);
}

OrderResult check_order(const std::vector<SysCall>& calls, Disk* disk, bool every_step) {
  OrderResult result;
  // The files that are ever named as a busy flag or a lock (a flag's template or temporary
  // among them), from a replay of the whole run on a copy: the inodes come out the same.
  std::set<int> flags;
  Disk scout = *disk;
  for (const SysCall& call : calls) {
    const std::size_t before = scout.pending.size();
    if (replay_call(&scout, call) != StepKind::change) continue;
    for (std::size_t i = before; i < scout.pending.size(); ++i) {
      const PendingCall& c = scout.pending[i];
      if (!c.data && is_flag_or_lock(c.name)) flags.insert(c.inode);
    }
  }
  for (const SysCall& call : calls) {
    const std::size_t before = disk->pending.size();
    if (replay_call(disk, call) != StepKind::change) continue;
    for (std::size_t i = before; i < disk->pending.size(); ++i) {
      const std::string destroyed = destroys(*disk, disk->pending[i]);
      if (destroyed.empty()) continue;
      ++result.destructive;
      std::string what, first_what;
      int pending = 0;
      // A rename over a file destroys the old one for the renamed file's bytes alone: those
      // must be durable; other files' calls have nothing to do with it.
      const bool rename_over = destroyed.rfind("a rename over ", 0) == 0;
      const int renamed = disk->pending[i].inode;
      for (std::size_t k = 0; k < before; ++k) {
        if (rename_over && !(disk->pending[k].data && disk->pending[k].inode == renamed)) continue;
        if (!replaces(*disk, flags, disk->pending[k], &what)) continue;
        if (++pending == 1) first_what = what;
        if (result.early > 0 && !every_step) break;  // counted in full for the first early step only
      }
      if (pending == 0) continue;
      ++result.early_by_kind[kind_of(*disk, destroyed)];
      const std::string step = "line " + std::to_string(call.line) + ": " + destroyed + " (" + describe_call(call) +
                               ") comes while " + std::to_string(pending) +
                               " calls of the holding area are not durable, the first " + first_what;
      if (++result.early == 1) result.first = step;
      if (every_step) result.steps.push_back(step);
    }
  }
  return result;
}

}  // namespace crash
