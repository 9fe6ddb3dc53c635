// The mailer's busy flags of the nodes whose files a run changes.
#include "mailmgr/busy_flags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <cerrno>
#include <ctime>
#include <string_view>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"

namespace zarv {
namespace {

FlagKey key_of(const BusyFlags& flags, fido::NodeAddress node) {
  return {node.zone == 0 ? flags.own_zone : node.zone, node.net, node.node, node.point};
}

// True when the flag exists and was last changed more than kStaleFlagSeconds ago.
bool is_stale(const std::string& path) {
  struct stat st;
  if (stat(dos::resolve(path).c_str(), &st) != 0) return false;
  return std::time(nullptr) - st.st_mtime > kStaleFlagSeconds;
}

// The flag's one line: the process id and the program's name, so that the next run can tell a
// flag that a stopped run of its own left.
constexpr std::string_view kFlagOwner = " Zarv\n";
constexpr std::size_t kFlagLineMax = 70;
// The bare name the template of a directory's flags is given, before its process id.
constexpr std::string_view kTemplateName = "ZARVFLAG";

long own_pid() {
  static const long pid = static_cast<long>(getpid());
  return pid;
}

// The flag template of the directory, written once per run: a file in progress by its name,
// so that no mailer acts on it and the next run removes one a stopped run left. Empty when it
// cannot be made.
const std::string& flag_template(BusyFlags& flags, const std::string& directory) {
  auto [at, made] = flags.templates.try_emplace(directory);
  if (!made) return at->second;
  const std::string path = fido::temporary_name(directory + std::string(kTemplateName), own_pid());
  int fd = dos::open_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return at->second;
  // On disk before any flag is linked to it: a flag must never be found empty after a stop
  // of the machine, or the next run would not know it for its own.
  const bool written = io::write_all(fd, std::to_string(own_pid()) + std::string(kFlagOwner)) && ::fsync(fd) == 0;
  if (::close(fd) == 0 && written) {
    at->second = path;
  } else {
    dos::remove_file(path);
  }
  return at->second;
}

// Makes the flag exclusively, with the process id as its one line: a link to the directory's
// template, which never replaces a flag that is there. Where no template can be made (a full
// disk) the flag is made empty: it holds without its line.
bool make_flag(BusyFlags& flags, const std::string& directory, const std::string& path) {
  const std::string& from = flag_template(flags, directory);
  if (!from.empty()) {
    if (dos::link_file(from, path)) return true;
    if (errno == EEXIST || errno == ENOENT || errno == ENOTDIR || errno == EACCES) return false;
  }
  const int fd = dos::open_file(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// True when the flag was made by another run of Zarv. A run holds the holding area's lock for
// its whole life, so that run has stopped without removing its flags.
bool left_by_stopped_run(const std::string& path) {
  int fd = dos::open_file(path, O_RDONLY);
  if (fd < 0) return false;
  char text[kFlagLineMax];
  const std::int64_t n = io::read_at(fd, text, sizeof text, 0);
  ::close(fd);
  if (n <= 0) return false;
  const std::string_view line(text, static_cast<std::size_t>(n));
  const std::size_t digits = line.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string_view::npos && line.substr(digits) == kFlagOwner &&
         line.substr(0, digits) != std::to_string(static_cast<long>(getpid()));
}

// Adds a flag's path to those a signal handler removes. The text is whole before the count
// that makes the handler read it is raised.
void note_held_path(SignalSafePaths& paths, HeldFlag& flag) {
  const std::size_t need = flag.path.size() + 2;
  if (need > SignalSafePaths::kBlockSize) return;
  std::size_t block = paths.block_count == 0 ? 0 : static_cast<std::size_t>(paths.block_count) - 1;
  if (paths.block_count == 0 || paths.used[block] + need > SignalSafePaths::kBlockSize) {
    block = static_cast<std::size_t>(paths.block_count);
    if (block == SignalSafePaths::kBlocks) return;
    paths.blocks[block].reset(new (std::nothrow) char[SignalSafePaths::kBlockSize]);
    if (!paths.blocks[block]) return;
    paths.used[block] = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    paths.block_count = static_cast<std::sig_atomic_t>(block + 1);
  }
  char* at = paths.blocks[block].get() + paths.used[block];
  at[0] = '+';
  flag.path.copy(at + 1, flag.path.size());
  at[flag.path.size() + 1] = '\0';
  flag.block = block;
  flag.offset = paths.used[block];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  paths.used[block] += need;
}

// Takes a flag out of those a signal handler removes, before the flag itself goes, so that
// the handler never removes a flag that another program made after this run removed its own.
void forget_held_path(SignalSafePaths& paths, const HeldFlag& flag) {
  if (flag.block >= static_cast<std::size_t>(paths.block_count) || !paths.blocks[flag.block]) return;
  char* at = paths.blocks[flag.block].get() + flag.offset;
  if (at[0] == '+' && flag.path.compare(at + 1) == 0) at[0] = '-';
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

Claim claim_node(BusyFlags& flags, const std::string& directory, fido::NodeAddress node) {
  const auto key = key_of(flags, node);
  if (flags.held.count(key) != 0) return Claim::held;
  if (flags.busy.count(key) != 0) return Claim::busy;
  const fido::NodeAddress named = node.point != 0 ? fido::point_files_address(node) : node;
  const std::string path = fido::busy_flag_name(directory, named);
  // A flag that is there is looked at only when one cannot be made.
  bool made = make_flag(flags, directory, path);
  if (!made && errno == EEXIST && is_stale(path)) {
    con_printf("\rRemoving stale busy flag %s\r\n", path.c_str());
    if (!dos::remove_file(path) && errno != ENOENT) error_line(("Can't delete " + path).c_str());
    made = make_flag(flags, directory, path);
  }
  const int made_errno = errno;
  if (made) {
    HeldFlag& flag = flags.held[key];
    flag.path = dos::resolve(path);
    note_held_path(flags.signal_paths, flag);
  }
  if (made) return Claim::held;
  errno = made_errno;
  // Where the holding area is missing, neither the node's files nor the mailer's work on
  // them can be: the work goes on and meets the missing directory itself.
  if (errno == ENOENT || errno == ENOTDIR) return Claim::held;
  if (errno == EEXIST) {
    flags.busy[key] = true;
    // A node of the own zone is named without its zone.
    fido::NodeAddress shown = node;
    if (shown.zone == flags.own_zone) shown.zone = 0;
    con_printf("\rNode %s is busy, left for the next run\r\n", fido::address_text(shown).c_str());
    return Claim::busy;
  }
  error_line(("Can't create busy flag " + path).c_str());
  flags.busy[key] = true;
  return Claim::failed;
}

void remove_flags_of_stopped_runs(const std::string& holding) {
  for (const std::string& name : dos::find_files(holding + "*.bsy")) {
    const std::string path = holding + name;
    if (!left_by_stopped_run(path)) continue;
    con_printf("\rRemoving busy flag %s left by a stopped run\r\n", path.c_str());
    if (!dos::remove_file(path) && errno != ENOENT) error_line(("Can't delete " + path).c_str());
  }
}

bool holds_node(const BusyFlags& flags, fido::NodeAddress node) { return flags.held.count(key_of(flags, node)) != 0; }

void release_node(BusyFlags& flags, fido::NodeAddress node) {
  auto found = flags.held.find(key_of(flags, node));
  if (found == flags.held.end()) return;
  forget_held_path(flags.signal_paths, found->second);
  const std::string path = found->second.path;
  flags.held.erase(found);
  if (!dos::remove_file(path)) error_line(("Can't delete " + path).c_str());
}

void release_all(BusyFlags& flags) {
  while (!flags.held.empty()) {
    const FlagKey key = flags.held.begin()->first;
    release_node(flags, fido::NodeAddress{static_cast<std::int16_t>(key[1]), static_cast<std::int16_t>(key[2]),
                                          static_cast<std::int16_t>(key[0]), static_cast<std::int16_t>(key[3])});
  }
  for (const auto& [directory, path] : flags.templates) {
    if (!path.empty()) dos::remove_file(path);
  }
  flags.templates.clear();
}

void remove_flags_now(const BusyFlags& flags) {
  if (flags.kept_on_stop) return;
  const SignalSafePaths& paths = flags.signal_paths;
  const std::size_t blocks = static_cast<std::size_t>(paths.block_count);
  for (std::size_t b = 0; b < blocks; ++b) {
    const char* block = paths.blocks[b].get();
    for (std::size_t at = 0; at < paths.used[b];) {
      const char* entry = block + at;
      if (entry[0] == '+') ::unlink(entry + 1);
      at += std::strlen(entry) + 1;
    }
  }
}

}  // namespace zarv
