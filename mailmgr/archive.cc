// Mail archives: bundle packets, the archiver ARCA on a copy of the archive, the check of that
// copy, and the archive's attach-list line.
#include "mailmgr/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <set>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/whole_file.h"
#include "fido/attach_lists.h"
#include "fido/holding_names.h"
#include "mailmgr/bundle_records.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/claims.h"
#include "mailmgr/merge_records.h"
#include "mailmgr/merges.h"
#include "mailmgr/node_patterns.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/run_log.h"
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
constexpr mode_t kWorkDirectoryMode = 0700;
constexpr std::size_t kBundleNameSize = 12;  // "HHMMSSCC.PKT"

// The file's size, or -1 when it does not exist.
long long file_size(const std::string& path) {
  struct stat st;
  if (stat(dos::resolve(path).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

// The path made absolute: ARCA runs in the work directory.
std::string absolute(const std::string& path) {
  if (!path.empty() && dos::is_separator(path[0])) return path;
  std::string cwd(4096, '\0');
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  cwd.resize(cwd.find('\0'));
  return cwd + "/" + path;
}

bool same_name(std::string_view a, std::string_view b) { return ascii::same_letters(a, b); }

// True when a name is in the list, without regard to case.
bool named_in(const std::set<std::string>& upper_names, std::string_view name) {
  return upper_names.count(ascii::upper_of(name)) != 0;
}

// The record of the bundle as it stands: its target and the bundle packets set aside.
BundleRecord record_of(const Bundle& bundle) {
  BundleRecord r;
  r.target = bundle.target;
  r.flavour = bundle.flavour;
  r.members = bundle.members;
  return r;
}

// The archive choose_archive_name will pick, found without printing or deleting anything;
// empty when it will make a new one.
std::string archive_in_use(const std::string& holding, NodeAddress own, NodeAddress target) {
  for (int digit = 0; digit < kArchiveDigits; ++digit) {
    std::string path = fido::archive_path(holding, own, target, digit);
    long long size = file_size(path);
    if (size < 0) continue;
    if (size > 0) return path;
    path = fido::archive_path(holding, own, target, (digit + 1) % kArchiveDigits);
    return file_size(path) > 0 ? path : std::string();
  }
  return std::string();
}

// Names the packet in the bundle's record, then renames it, in the holding area, to that
// bundle name from the clock, the hundredths bumped while the name is taken: on disk, by a
// bundle made earlier in the run (bumped names run ahead of the clock) or by a member of the
// archive the bundle goes into. False with errno set when it could not.
bool set_aside(ZarvState& state, Bundle& bundle, const std::string& packet, const BundleMember& member,
               std::string* name) {
  const std::string& holding = state.settings.holding_area;
  BundleClock clock = bundle.clock();
  const int start = clock.hundredths;
  for (int k = 0; k < kHundredthsValues; ++k) {
    clock.hundredths = (start + k) % kHundredthsValues;
    *name = fido::bundle_packet_name(clock);
    if (state.bundle_names.count(*name) != 0 || named_in(bundle.archive_names, *name)) continue;
    BundleRecord record = record_of(bundle);
    record.members.push_back(member);
    record.members.back().name = *name;
    if (!write_bundle_record(holding, clock, record, &bundle.record)) return false;
    if (dos::rename_file(packet, holding + *name)) {
      state.bundle_names.insert(*name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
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

bool archive_holds(const std::vector<fido::ArchiveMember>& members, const BundleMember& bundle) {
  for (const fido::ArchiveMember& m : members) {
    if (same_name(m.name, bundle.name) && static_cast<std::int64_t>(m.size) == bundle.size) return true;
  }
  return false;
}

bool put_back_bundle(ZarvState& state, const std::string& bundle_path, NodeAddress node) {
  const fido::NodePlace place = node_place(state, node);
  const std::string packet = fido::normal_packet_name(place.directory, place.files);
  const InnerClaim flag = claim_inner(state, node);
  if (!flag.ok) {
    // The mailer works on the node now: the bundle waits for the next run.
    con_printf("\rBundle %s of %s kept for the next run\r\n", bundle_path.c_str(), fido::address_text(node).c_str());
    return false;
  }
  // The outbound of the packet's zone may have gone since.
  bool back = make_node_directory(state, node) && dos::rename_file(bundle_path, packet);
  if (!back && errno == EEXIST) {
    back = merge_packets(state, bundle_path, packet);
  } else if (!back) {
    error_line(("Can't put " + bundle_path + " back as " + packet).c_str());
    carried_on(state);
  }
  release_inner(state, node, flag);
  return back;
}

bool list_archive(ZarvState& state, NodeAddress target, char flavour, const std::string& archive) {
  const std::string& holding = state.settings.holding_area;
  const std::string normal = fido::normal_attach_list_name(holding, target);
  const std::string flavoured = fido::replace_extension(normal, std::string(1, flavour) + "LO");

  bool is_new = false;
  int list = fido::open_list(flavoured, false);
  if (list < 0) {
    if (dos::exists(flavoured)) {
      // It is there but cannot be opened: it is never replaced by an empty one.
      error_line("Can't create FLO file");
      carried_on(state);
      return false;
    }
    con_printf("\rNew FLO file `%s' for %d/%d\r\n", flavoured.c_str(), target.net, target.node);
    list = fido::open_list(flavoured, true);
    if (list < 0) {
      error_line("Can't create FLO file");
      carried_on(state);
      return false;
    }
    is_new = true;
  }
  if (!fido::end_last_line(list)) error_line("SEEKEND");
  if (dos::exists(normal)) {
    // The normal list's lines move in under a merge record, and the normal list goes once
    // they are on disk; where it cannot, its lines go out of the flavoured list again.
    const std::int64_t length = io::file_length(list);
    int from = dos::open_file(normal, O_RDONLY);
    const bool recorded = length >= 0 && from >= 0 && write_merge_record(normal, flavoured, MergeKind::list, length);
    const bool copied = recorded && fido::append_list(list, from) && ::fsync(list) == 0;
    if (from >= 0) ::close(from);
    if (!copied) {
      error_line("PRINT");
      carried_on(state);
    } else if (!dos::remove_file(normal)) {
      error_line("Can't delete");
      carried_on(state);
      if (ftruncate(list, static_cast<off_t>(length)) != 0) {
        // The record stays: the next run cuts the list back.
        ::close(list);
        return false;
      }
    } else {
      is_new = false;
    }
    if (recorded) remove_merge_record(normal);
  }
  if (!is_new && fido::list_names_file(list, archive)) {
    con_write("\rFile already listed for transmission.  \r\n");
    ::close(list);
    return true;
  }
  bool listed = fido::end_last_line(list);
  if (!listed) error_line("SEEKEND");
  if (listed && !fido::append_lines(list, fido::archive_line(archive))) {
    error_line("PRINT");
    listed = false;
  }
  if (::close(list) != 0) {
    error_line("CLOSE");
    listed = false;
  }
  if (!listed) carried_on(state);
  return listed;
}

void bundle_packets(ZarvState& state, Bundle& bundle, NodeSpec& entry) {
  const std::string& holding = state.settings.holding_area;
  // An entry of another zone takes the packets of that zone's outbound; the bundle packets
  // and the archive stay in the holding area.
  const fido::OutboundDirectory where = zone_outbound_of(state, entry.zone);
  const NodeAddress own = state.params.primary;
  if (entry.node == OTHERS) entry.net = OTHERS;
  if (entry.net == ALL || entry.net == OURNET) entry.node = ALL;
  const std::string stem = entry_stem(entry, own.net);
  if (stem.empty()) return;
  const std::string own_net = fido::number_hex(own.net);
  for (const std::string& name : dos::find_files(where.path + stem + "OUT")) {
    if (entry.net == OTHERS && same_name(std::string_view(name).substr(0, own_net.size()), own_net)) continue;
    std::string packet = where.path + name;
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
    // A full list goes to the archiver first: the record names only the list's packets.
    if (bundle.list.size() + 1 + kBundleNameSize > kBundleListMax) archive_bundle(state, bundle);
    const InnerClaim flag = claim_inner(state, node);
    if (!flag.ok) continue;
    if (!bundle.archive_names_read) {
      const std::string archive = archive_in_use(holding, own, bundle.target);
      if (!archive.empty()) {
        for (const fido::ArchiveMember& m : fido::list_archive_members(dos::resolve(archive)).members) {
          bundle.archive_names.insert(ascii::upper_of(m.name));
        }
      }
      bundle.archive_names_read = true;
    }
    const long long size = file_size(packet);
    std::string moved;
    const bool out = size >= 0 && set_aside(state, bundle, packet, BundleMember{"", node, size}, &moved);
    if (!out) {
      error_line("Can't rename");
      carried_on(state);
    }
    release_inner(state, node, flag);
    if (!out) continue;
    bundle.list += ' ';
    bundle.list += moved;
    bundle.members.push_back(BundleMember{moved, node, size});
  }
}

namespace {

// One archive_bundle at work: where the archive is, its copy, and the bundle packets.
struct Archiving {
  ZarvState& state;
  const Bundle& bundle;
  std::vector<BundleMember> members{};
  std::string archive{};  // the archive's path, as on disk
  ArchiveIdentity before{};
  fido::ArchiveListing old_listing{};  // the archive's members before
  std::string work{};                // the work directory
  std::string copy{};                // the archive's copy in it
  std::string record_path{};         // the bundle record's path
  BundleRecord record{};             // what it says
};

// Puts back every bundle packet of the list. False when one stays where it is (its record
// must stay too).
bool put_back_all(ZarvState& state, const std::vector<BundleMember>& members) {
  bool all = true;
  for (const BundleMember& m : members) all = put_back_bundle(state, state.settings.holding_area + m.name, m.node) && all;
  return all;
}

// Puts back the bundle packets whose names the archive holds already (it changed since they
// were named): the archiver would replace those members. False when one stays where it is.
bool put_back_old_names(Archiving& a) {
  std::set<std::string> old_names;
  for (const fido::ArchiveMember& m : a.old_listing.members) old_names.insert(ascii::upper_of(m.name));
  std::vector<BundleMember> kept;
  bool all = true;
  for (const BundleMember& m : a.members) {
    if (!named_in(old_names, m.name)) {
      kept.push_back(m);
    } else {
      all = put_back_bundle(a.state, a.state.settings.holding_area + m.name, m.node) && all;
    }
  }
  a.members = std::move(kept);
  return all;
}

// Copies the archive to its place in the work directory, with the archive's mode.
bool copy_archive(const std::string& from, const std::string& to) {
  int in = dos::open_file(from, O_RDONLY);
  if (in < 0) return false;
  struct stat st;
  int out = fstat(in, &st) == 0 ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 07777) : -1;
  bool ok = out >= 0 && io::copy_to_end(in, out);
  if (out >= 0 && ::close(out) != 0) ok = false;
  io::close_keeping_errno(in);
  return ok;
}

// Makes the work directory with the archive's copy and a link to every bundle packet (a copy
// where the file system has no links). False (reported) when it could not.
bool prepare_work(Archiving& a) {
  const std::string& holding = a.state.settings.holding_area;
  a.work = absolute(dos::resolve(fido::archive_work_directory(holding)));
  if (::mkdir(a.work.c_str(), kWorkDirectoryMode) != 0 && errno != EEXIST) {
    error_line(("Can't make " + a.work).c_str());
    return false;
  }
  a.copy = a.work + a.archive.substr(dos::last_component(a.archive));
  ::unlink(a.copy.c_str());
  if (a.before.exists && a.before.file.size > 0 && !copy_archive(a.archive, a.copy)) {
    error_line(("Can't copy " + a.archive).c_str());
    return false;
  }
  for (const BundleMember& m : a.members) {
    const std::string bundle = dos::resolve(holding + m.name);
    const std::string link = a.work + m.name;
    ::unlink(link.c_str());
    if (::link(bundle.c_str(), link.c_str()) != 0 && !copy_archive(bundle, link)) {
      error_line(("Can't link " + link).c_str());
      return false;
    }
  }
  return true;
}

// Removes what the work directory holds for this archive, and the directory once empty.
void clear_work(const Archiving& a) {
  if (a.work.empty()) return;
  for (const BundleMember& m : a.members) ::unlink((a.work + m.name).c_str());
  ::unlink(a.copy.c_str());
  ::rmdir(a.work.c_str());
}

// What ARCA writes goes where Zarv's own output goes, so that the log has it too.
void relay_archiver(const char* bytes, std::size_t size, bool to_errors) {
  if (to_errors) {
    error_write(std::string_view(bytes, size));
  } else {
    con_write(std::string_view(bytes, size));
  }
}

// Runs ARCA in the work directory on the archive's copy; its status, -1 when it could not be
// started or did not end by exiting. Its temporary files (and arc's, which builds the new
// archive under TMPDIR and renames it into place) stay in the work directory: on the
// holding area's file system, in a directory that gives new files the holding area's group.
// The log says how it ended.
int run_archiver(const Archiving& a) {
  std::string list;
  for (const BundleMember& m : a.members) list += " " + m.name;
  proc::ChildRun run;
  run.args = {kArchiver, a.copy, list, kRemoveOption};
  run.directory = a.work;
  std::string temporary = a.work;
  while (temporary.size() > 1 && dos::is_separator(temporary.back())) temporary.pop_back();
  run.environment = {"TMPDIR=" + temporary};
  run.relay = relay_archiver;
  con_flush();
  const proc::ChildResult result = proc::run_child(run);
  if (log_open()) {
    const std::string ran = std::string(kArchiver) + " " + a.copy + " \"" + list + "\" " + kRemoveOption + " in " + a.work;
    std::string outcome;
    if (!result.started) {
      outcome = std::string("could not be started: ") + std::strerror(result.start_error);
    } else if (result.exited) {
      outcome = "ended with status " + std::to_string(result.status);
    } else {
      outcome = "ended by signal " + std::to_string(result.signal);
    }
    log_note(ran + ": " + outcome);
  }
  return result.exited ? result.status : -1;
}

// Checks the archive's copy after ARCA: it lists whole, grew, holds every member the archive
// held, and at least one bundle packet at its size that ARCA took (ARCA removes the link to a
// packet once it has checked the packet in the archive). A copy holding a member of the name
// of a packet that ARCA did not take is not used: that member may not be whole. Sets the
// packets taken in *taken.
bool check_copy(const Archiving& a, std::vector<bool>* taken, std::string* why) {
  const fido::ArchiveListing now = fido::list_archive_members(a.copy);
  if (now.result != fido::ArchiveRead::ok) {
    *why = now.detail.empty() ? "it cannot be read" : now.detail;
    return false;
  }
  if (file_size(a.copy) <= a.before.file.size) {
    *why = "it did not grow";
    return false;
  }
  for (const fido::ArchiveMember& old : a.old_listing.members) {
    bool kept = false;
    for (const fido::ArchiveMember& m : now.members) kept = kept || (same_name(m.name, old.name) && m.size == old.size);
    if (!kept) {
      *why = "member " + old.name + " is missing";
      return false;
    }
  }
  bool any = false;
  taken->assign(a.members.size(), false);
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const BundleMember& m = a.members[i];
    const bool left = file_size(a.work + m.name) >= 0;
    (*taken)[i] = !left && archive_holds(now.members, m);
    bool named = false;
    for (const fido::ArchiveMember& held : now.members) named = named || same_name(held.name, m.name);
    if (named && !(*taken)[i]) {
      *why = "the archiver did not take " + m.name;
      return false;
    }
    any = any || (*taken)[i];
  }
  if (!any) *why = "it holds no bundle packet";
  return any;
}

// Gives the copy the group and mode that the holding area gives new files: the mailer, of
// the holding area's group, truncates the archive once it has sent it, whatever group and
// mode the archiver gave the file it built.
bool give_holding_policy(const Archiving& a) {
  const int fd = ::open(a.copy.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool given = whole::give_directory_policy(fd, dos::resolve(a.state.settings.holding_area));
  io::close_keeping_errno(fd);
  return given;
}

// Puts the copy in the archive's place (synced first, so that a stop of the machine leaves
// the old archive or the whole new one).
bool replace_archive(const Archiving& a) { return dos::replace_file(a.copy, a.archive); }

// Says in the record which bundle packets the checked copy holds, before the copy replaces
// the archive: the next run then knows them whatever became of the archive meanwhile (the
// mailer may have sent and truncated it).
bool note_taken(Archiving& a, const std::vector<bool>& taken) {
  for (std::size_t i = 0; i < a.members.size(); ++i) a.members[i].taken = taken[i];
  a.record.members = a.members;
  return write_bundle_record(a.state.settings.holding_area, a.bundle.clock(), a.record, &a.record_path);
}

// Everything after the record is written: ARCA on the copy, the check, the copy in place,
// the list, and the bundle packets removed or put back. False when the record must stay for
// the next run.
bool archive_with_record(Archiving& a) {
  ZarvState& state = a.state;
  const std::string& holding = state.settings.holding_area;
  bool in_place = false;
  std::vector<bool> taken;
  if (prepare_work(a)) {
    const int status = run_archiver(a);
    if (status != 0) {
      con_printf("\r\nARCA err#%d\r\n", status);
      carried_on(state);
    }
    std::string why;
    if (!check_copy(a, &taken, &why)) {
      // Where ARCA failed it said so; a copy that is not whole after a run that went well is
      // named here.
      if (status == 0) {
        con_printf("\r\nArchive `%s' not used: %s\r\n", a.copy.c_str(), why.c_str());
        carried_on(state);
      }
    } else if (!give_holding_policy(a)) {
      error_line(("Can't give " + a.copy + " the holding area's group and mode").c_str());
      carried_on(state);
    } else if (!note_taken(a, taken)) {
      error_line(("Can't write the record of " + a.archive).c_str());
      carried_on(state);
    } else if (!replace_archive(a)) {
      error_line(("Can't replace " + a.archive).c_str());
      carried_on(state);
    } else {
      in_place = true;
      log_note("Archive " + a.archive + " replaced by the archiver's checked copy");
    }
  } else {
    carried_on(state);
  }
  clear_work(a);
  if (!in_place) return put_back_all(state, a.members);
  // The bundle packets stay until the archive that holds them is listed, and both are on disk.
  bool listed = list_archive(state, a.bundle.target, a.bundle.flavour, a.archive);
  if (listed && !whole::sync_file_system(holding)) {
    error_line(("Can't sync " + holding).c_str());
    carried_on(state);
    listed = false;
  }
  bool settled = listed;
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    const std::string bundle = holding + a.members[i].name;
    if (!taken[i]) {
      settled = put_back_bundle(state, bundle, a.members[i].node) && settled;
    } else if (listed && !dos::remove_file(bundle)) {
      error_line(("Can't delete " + bundle).c_str());
      carried_on(state);
      settled = false;
    } else if (listed) {
      log_note("Bundle packet " + a.members[i].name + " of " + fido::address_text(a.members[i].node) +
               " is in " + a.archive + ", removed from the holding area");
    }
  }
  return settled;
}

}  // namespace

void archive_bundle(ZarvState& state, Bundle& bundle) {
  const std::string& holding = state.settings.holding_area;
  Archiving a{.state = state, .bundle = bundle, .members = std::move(bundle.members), .record_path = bundle.record};
  bundle.members.clear();
  bundle.list.clear();
  bundle.record.clear();
  bundle.archive_names.clear();
  bundle.archive_names_read = false;
  if (a.members.empty()) {
    // Only names of packets that could not be set aside.
    if (!a.record_path.empty()) state.settled_bundle_records.push_back(a.record_path);
    return;
  }
  const InnerClaim target = claim_inner(state, bundle.target);
  if (!target.ok) {
    // The target's archive and list are the mailer's now: the packets go back for later.
    if (put_back_all(state, a.members)) state.settled_bundle_records.push_back(a.record_path);
    return;
  }
  // The archiver and the mailer find names with case: they get the path as on disk.
  a.archive = dos::resolve(choose_archive_name(holding, state.params.primary, bundle.target));
  a.before = archive_now(a.archive);
  bool ready = true;
  bool settled = true;
  if (a.before.exists && a.before.file.size > 0) {
    a.old_listing = fido::list_archive_members(a.archive);
    if (a.old_listing.result != fido::ArchiveRead::ok) {
      con_printf("\r\nCan't add to `%s': %s\r\n", a.archive.c_str(), a.old_listing.detail.c_str());
      ready = false;
    } else if (!put_back_old_names(a)) {
      // The record names the packet that stays; the next run puts it back.
      ready = settled = false;
    }
  }
  a.record = record_of(bundle);
  a.record.members = a.members;
  a.record.archive = a.archive.substr(dos::last_component(a.archive));
  a.record.before = a.before;
  if (ready && !a.members.empty() && !write_bundle_record(holding, bundle.clock(), a.record, &a.record_path)) {
    error_line(("Can't write the record of " + a.archive).c_str());
    ready = false;
  }
  if (!ready) {
    carried_on(state);
    settled = put_back_all(state, a.members) && settled;
  } else if (!a.members.empty()) {
    settled = archive_with_record(a);
  }
  if (settled) state.settled_bundle_records.push_back(a.record_path);
  release_inner(state, bundle.target, target);
}

void remove_settled_bundle_records(ZarvState& state) {
  if (state.settled_bundle_records.empty()) return;
  const std::string& holding = state.settings.holding_area;
  if (!whole::sync_file_system(holding)) {
    error_line(("Can't sync " + holding).c_str());
    carried_on(state);
  } else {
    for (const std::string& record : state.settled_bundle_records) dos::remove_file(record);
  }
  state.settled_bundle_records.clear();
}

}  // namespace zarv
