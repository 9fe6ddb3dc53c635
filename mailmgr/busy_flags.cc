// The mailer's busy flags of the nodes whose files a run changes.
#include "mailmgr/busy_flags.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Makes the flag exclusively, with the process id as its one line: written whole under a
// temporary name and then given the flag's name, which never replaces a flag that is there,
// so that no flag of this run is ever seen without its line. On a full disk the flag is made
// empty: it holds without its line.
bool make_flag(const std::string& path) {
  const std::string line = std::to_string(static_cast<long>(getpid())) + std::string(kFlagOwner);
  const std::string temporary = fido::temporary_name(path, static_cast<long>(getpid()));
  int fd = dos::open_file(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    bool written = io::write_all(fd, line);
    if (::close(fd) != 0) written = false;
    if (written) {
      if (dos::rename_file(temporary, path)) return true;
      const int saved = errno;
      dos::remove_file(temporary);
      errno = saved;
      return false;
    }
    dos::remove_file(temporary);
  }
  fd = dos::open_file(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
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

// Keeps the held flags' paths where a signal handler can read them without allocating.
void note_held_paths(BusyFlags& flags) {
  std::size_t k = 0;
  for (const auto& [key, path] : flags.held) {
    if (k == kHeldFlagsMax) break;
    std::array<char, kFlagPathMax>& slot = flags.held_paths[k++];
    const std::size_t n = std::min(path.size(), slot.size() - 1);
    path.copy(slot.data(), n);
    slot[n] = '\0';
  }
  for (; k < kHeldFlagsMax; ++k) flags.held_paths[k][0] = '\0';
}

// Holds back the signals that stop a run while a flag is made or removed and the list the
// signal handler reads is brought up to date, so that the handler never misses a flag this
// run made, nor removes one that another program made after this run removed its own.
struct StopSignalsHeld {
  sigset_t before;
};

StopSignalsHeld hold_stop_signals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal_number);
  StopSignalsHeld held;
  sigprocmask(SIG_BLOCK, &stops, &held.before);
  return held;
}

void release_stop_signals(const StopSignalsHeld& held) { sigprocmask(SIG_SETMASK, &held.before, nullptr); }

}  // namespace

Claim claim_node(BusyFlags& flags, const std::string& directory, fido::NodeAddress node) {
  const auto key = key_of(flags, node);
  if (flags.held.count(key) != 0) return Claim::held;
  if (flags.busy.count(key) != 0) return Claim::busy;
  const fido::NodeAddress named = node.point != 0 ? fido::point_files_address(node) : node;
  const std::string path = fido::busy_flag_name(directory, named);
  if (is_stale(path)) {
    con_printf("\rRemoving stale busy flag %s\r\n", path.c_str());
    if (!dos::remove_file(path) && errno != ENOENT) error_line(("Can't delete " + path).c_str());
  }
  const StopSignalsHeld signals = hold_stop_signals();
  const bool made = make_flag(path);
  const int made_errno = errno;
  if (made) {
    flags.held[key] = dos::resolve(path);
    note_held_paths(flags);
  }
  release_stop_signals(signals);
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
  const StopSignalsHeld signals = hold_stop_signals();
  const std::string path = found->second;
  const bool removed = dos::remove_file(path);
  const int removed_errno = errno;
  flags.held.erase(found);
  note_held_paths(flags);
  release_stop_signals(signals);
  errno = removed_errno;
  if (!removed) error_line(("Can't delete " + path).c_str());
}

void release_all(BusyFlags& flags) {
  while (!flags.held.empty()) {
    const FlagKey key = flags.held.begin()->first;
    release_node(flags, fido::NodeAddress{static_cast<std::int16_t>(key[1]), static_cast<std::int16_t>(key[2]),
                                          static_cast<std::int16_t>(key[0]), static_cast<std::int16_t>(key[3])});
  }
}

void remove_flags_now(const BusyFlags& flags) {
  for (const auto& slot : flags.held_paths) {
    if (slot[0] != '\0') ::unlink(slot.data());
  }
}

}  // namespace zarv
