// The archives a stopped run left: finished or undone from their bundle records.
#include "mailmgr/bundle_recovery.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/whole_file.h"
#include "fido/archive_members.h"
#include "fido/holding_names.h"
#include "mailmgr/archive.h"
#include "mailmgr/bundle_records.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/claims.h"

namespace zarv {
namespace {

constexpr char kRecordExtension[] = "BND";

// Finishes or undoes the archive of one record. False when the record stays for the next run.
bool recover_record(ZarvState& state, const BundleRecord& r) {
  const std::string& holding = state.settings.holding_area;
  const std::string archive = dos::resolve(holding + r.archive);
  std::vector<bool> present(r.members.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < r.members.size(); ++i) {
    present[i] = dos::exists(holding + r.members[i].name);
    any = any || present[i];
  }
  if (!any) return true;  // the stopped run had dealt with every bundle packet
  const InnerClaim flag = claim_inner(state, r.target);
  if (!flag.ok) return false;
  std::vector<bool> taken(r.members.size(), false);
  bool in_archive = false;
  const ArchiveIdentity now = archive_now(archive);
  if (!r.archive.empty() && archive_replaced(r.before, now)) {
    // The checked copy is in the archive's place: the bundle packets it holds go once it is
    // listed. An archive found empty was sent and truncated by the mailer already. Of one
    // that is not, only the packets it is seen to hold at their size go: an archive in place
    // that is another file than the record knew (not this run's copy) keeps none of them.
    fido::ArchiveListing listing;
    if (now.file.size > 0) listing = fido::list_archive_members(archive);
    auto held = [&](const BundleMember& m) {
      return now.file.size == 0 || (listing.result == fido::ArchiveRead::ok && archive_holds(listing.members, m));
    };
    for (std::size_t i = 0; i < r.members.size(); ++i) {
      taken[i] = present[i] && r.members[i].taken && held(r.members[i]);
      in_archive = in_archive || taken[i];
    }
  }
  bool settled = true;
  if (in_archive) {
    con_printf("\rFinishing the archive %s left by a stopped run\r\n", archive.c_str());
    if (now.file.size > 0) settled = list_archive(state, r.target, r.flavour, archive);
    // The archive and its list on disk before the bundle packets go.
    if (settled && !whole::sync_file_system(holding)) {
      error_line(("Can't sync " + holding).c_str());
      carried_on(state);
      settled = false;
    }
  }
  for (std::size_t i = 0; i < r.members.size(); ++i) {
    const std::string bundle = holding + r.members[i].name;
    if (!present[i]) continue;
    if (taken[i]) {
      if (settled && !dos::remove_file(bundle)) {
        error_line(("Can't delete " + bundle).c_str());
        carried_on(state);
        settled = false;
      }
    } else {
      con_printf("\rPutting back %s left by a stopped run\r\n", bundle.c_str());
      settled = put_back_bundle(state, bundle, r.members[i].node) && settled;
    }
  }
  release_inner(state, r.target, flag);
  return settled;
}

// Removes the archiver's work directory with whatever a stopped run left there: copies,
// bundle packets linked there, the archiver's own temporaries (its TMPDIR is there).
void clear_work_directory(const std::string& holding) {
  const std::string work = fido::archive_work_directory(holding);
  if (!dos::is_directory(work)) return;
  if (!dos::remove_tree(work)) error_line(("Can't delete " + work).c_str());
}

}  // namespace

void recover_bundles(ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  clear_work_directory(holding);
  for (const std::string& name : dos::find_files(holding + "*." + kRecordExtension)) {
    if (!fido::is_bundle_record_name(name)) continue;
    const std::string path = holding + name;
    BundleRecord record;
    // A record that cannot be read was not written whole: it never named a bundle packet.
    if (!read_bundle_record(path, &record)) {
      dos::remove_file(path);
    } else if (recover_record(state, record)) {
      state.settled_bundle_records.push_back(path);
    }
  }
  remove_settled_bundle_records(state);
}

}  // namespace zarv
