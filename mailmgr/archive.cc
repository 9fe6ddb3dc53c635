// Mail archives: bundle packets, the archiver ARCA, and the archive's attach-list line.
#include "mailmgr/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <set>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "fido/attach_lists.h"
#include "fido/holding_names.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/merges.h"
#include "mailmgr/node_patterns.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/zarv_state.h"

namespace zarv {
namespace {

using fido::BundleClock;
using fido::NodeAddress;

constexpr char kArchiver[] = "ARCA";
constexpr char kRemoveOption[] = "/D";
constexpr int kArchiveDigits = 10;
constexpr int kNewArchiveDigit = 1;
constexpr int kHundredthsValues = 256;  // the hundredths are bumped within one byte
constexpr long kNanosecondsPerHundredth = 10000000;

// The file's size, or -1 when it does not exist.
long long file_size(const std::string& path) {
  struct stat st;
  if (stat(dos::resolve(path).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

// Renames the packet into the current directory under a bundle name from the clock, the
// hundredths bumped while the name is taken, on disk or by a bundle made earlier in the run
// (bumped names run ahead of the clock). False with errno set when it could not.
bool move_out(std::set<std::string>& used, const std::string& packet, BundleClock clock, std::string* name) {
  const int start = clock.hundredths;
  for (int k = 0; k < kHundredthsValues; ++k) {
    clock.hundredths = (start + k) % kHundredthsValues;
    *name = fido::bundle_packet_name(clock);
    if (used.count(*name) != 0) continue;
    if (dos::rename_file(packet, *name)) {
      used.insert(*name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Lists the archive in the target's flavoured attach list, moving the lines of its normal
// attach list in first.
void list_archive(const std::string& holding, const Bundle& bundle, const std::string& archive) {
  const std::string normal = fido::normal_attach_list_name(holding, bundle.target);
  const std::string flavoured = fido::replace_extension(normal, std::string(1, bundle.flavour) + "LO");

  bool is_new = false;
  int list = fido::open_list(flavoured, false);
  if (list < 0) {
    if (dos::exists(flavoured)) {
      // It is there but cannot be opened: it is never replaced by an empty one.
      error_line("Can't create FLO file");
      return;
    }
    con_printf("\rNew FLO file `%s' for %d/%d\r\n", flavoured.c_str(), bundle.target.net, bundle.target.node);
    list = fido::open_list(flavoured, true);
    if (list < 0) {
      error_line("Can't create FLO file");
      return;
    }
    is_new = true;
  }
  if (!fido::end_last_line(list)) error_line("SEEKEND");
  if (dos::exists(normal)) {
    // The normal list goes only once all its lines are in the flavoured one.
    int from = dos::open_file(normal, O_RDONLY);
    bool copied = from >= 0 && fido::append_list(list, from);
    if (from >= 0) ::close(from);
    if (!copied) {
      error_line("PRINT");
    } else {
      if (!dos::remove_file(normal)) error_line("Can't delete");
      is_new = false;
    }
  }
  if (!is_new && fido::list_names_file(list, archive)) {
    con_write("\rFile already listed for transmission.  \r\n");
    ::close(list);
    return;
  }
  if (!fido::end_last_line(list)) error_line("SEEKEND");
  if (!fido::append_lines(list, fido::archive_line(archive))) error_line("PRINT");
  if (::close(list) != 0) error_line("CLOSE");
}

}  // namespace

BundleClock read_local_clock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  BundleClock clock;
  clock.hours = local.tm_hour;
  clock.minutes = local.tm_min;
  clock.seconds = local.tm_sec;
  clock.hundredths = static_cast<int>(now.tv_nsec / kNanosecondsPerHundredth);
  return clock;
}

std::string choose_archive_name(const std::string& holding, NodeAddress own, NodeAddress target) {
  con_printf("\r\nArchive is to %d/%d\r\n", target.net, target.node);
  for (int digit = 0; digit < kArchiveDigits; ++digit) {
    std::string path = fido::archive_path(holding, own, target, digit);
    long long size = file_size(path);
    if (size < 0) continue;
    if (size > 0) {
      con_printf("Adding bundle to `%s'\r\n", path.c_str());
      return path;
    }
    // Sent and truncated by the mailer: the bundle goes into the next digit's archive.
    con_printf("Deleting old truncated `%s'\r\n", path.c_str());
    if (!dos::remove_file(path)) error_line("Can't delete");
    return fido::archive_path(holding, own, target, (digit + 1) % kArchiveDigits);
  }
  std::string path = fido::archive_path(holding, own, target, kNewArchiveDigit);
  con_printf("New archive `%s'\r\n", path.c_str());
  return path;
}

namespace {

// Puts a bundle packet that did not go into the archive back as its node's normal packet.
void put_back(ZarvState& state, const BundleMember& member) {
  const std::string packet = fido::normal_packet_name(node_directory(state, member.node), files_address(member.node));
  const InnerClaim node = claim_inner(state, member.node);
  if (!node.ok) {
    // The mailer works on the node now: the packet stays where it is, said on the console.
    con_printf("\rBundle %s of %s kept in the current directory\r\n", member.name.c_str(),
               fido::address_text(member.node).c_str());
    carried_on(state);
    return;
  }
  if (!dos::rename_file(member.name, packet)) {
    if (errno == EEXIST) {
      merge_packets(state, member.name, packet);
    } else {
      error_line(("Can't put " + member.name + " back as " + packet).c_str());
      carried_on(state);
    }
  }
  release_inner(state, member.node, node);
}

}  // namespace

void bundle_packets(ZarvState& state, Bundle& bundle, NodeSpec& entry) {
  // An entry of another zone takes the packets of that zone's outbound.
  const Outbound where = zone_outbound_of(state, entry.zone);
  const std::string& holding = where.path;
  const NodeAddress own = state.params.primary;
  if (entry.node == OTHERS) entry.net = OTHERS;
  if (entry.net == ALL || entry.net == OURNET) entry.node = ALL;
  const std::string stem = entry_stem(entry, own.net);
  if (stem.empty()) return;
  const std::string own_net = fido::number_hex(own.net);
  for (const std::string& name : dos::find_files(holding + stem + "OUT")) {
    if (entry.net == OTHERS && ascii::same_letters(std::string_view(name).substr(0, own_net.size()), own_net)) continue;
    std::string packet = holding + name;
    // A node with files attached keeps its packet, unless it is of the target's net or the
    // target's node number.
    if (dos::exists(fido::replace_extension(packet, "FLO")) && entry.net != bundle.target.net &&
        entry.node != bundle.target.node) {
      continue;
    }
    NodeAddress named;
    std::string_view extension;
    if (!fido::parse_holding_name(name, &named, &extension)) continue;
    const NodeAddress node = address_in(where, named);
    const InnerClaim flag = claim_inner(state, node);
    if (!flag.ok) continue;
    std::string moved;
    const bool out = move_out(state.bundle_names, packet, bundle.clock(), &moved);
    if (!out) {
      error_line("Can't rename");
      carried_on(state);
    }
    release_inner(state, node, flag);
    if (!out) continue;
    if (bundle.list.size() + 1 + moved.size() > kBundleListMax) archive_bundle(state, bundle);
    bundle.list += ' ';
    bundle.list += moved;
    bundle.members.push_back(BundleMember{moved, node});
  }
}

void archive_bundle(ZarvState& state, Bundle& bundle) {
  if (bundle.list.empty()) return;
  // The archive and its attach list lie with the target's files.
  const std::string holding = node_directory(state, bundle.target);
  std::vector<BundleMember> members = std::move(bundle.members);
  bundle.members.clear();
  bundle.list.clear();
  const InnerClaim target = claim_inner(state, bundle.target);
  if (!target.ok) {
    // The target's archive and list are the mailer's now: the packets go back for later.
    for (const BundleMember& member : members) put_back(state, member);
    return;
  }
  // The archiver and the mailer find names with case: they get the path as on disk.
  const std::string archive = dos::resolve(choose_archive_name(holding, state.params.primary, bundle.target));
  std::string list;
  for (const BundleMember& member : members) list += " " + member.name;
  int status = dos::run_program(kArchiver, {archive, list, kRemoveOption});
  if (status != 0) {
    con_printf("\r\nARCA err#%d\r\n", status);
    carried_on(state);
  }
  // ARCA removes a packet only once the archive holds it: those still here were not taken.
  bool any_taken = false;
  for (const BundleMember& member : members) {
    if (dos::exists(member.name)) {
      put_back(state, member);
    } else {
      any_taken = true;
    }
  }
  if (any_taken && file_size(archive) > 0) list_archive(holding, bundle, archive);
  release_inner(state, bundle.target, target);
}

}  // namespace zarv
