// Flavour changes in the holding area: renames to another flavour and no-send names undone.
//
// A flavour change works through the matching names in batches of 256 in directory order;
// after each full batch the directory is searched again, so that names that could not be
// changed are tried again. The search is not repeated on disk: the set of matching names is
// kept up to date as files are renamed, which gives the same batches in linear time.
#include "mailmgr/flavour_change.h"

#include <set>
#include <utility>
#include <vector>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "fido/holding_names.h"
#include "fido/node_address.h"
#include "fido/outbound_rules.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/claims.h"
#include "mailmgr/merges.h"

namespace zarv {
namespace {

constexpr std::size_t kBatchSize = 256;

// A name in the order the directory search gives: letters upper-cased first.
struct SortedName {
  std::string upper;
  std::string name;
  auto operator<=>(const SortedName&) const = default;
};

// The first letter of the new extension of a packet ("U") or attach list ("L").
char new_first_letter(ChangeTarget target, char kind) {
  switch (target) {
    case ChangeTarget::crash:
      return fido::kFlavourCrash;
    case ChangeTarget::hold:
      return fido::kFlavourHold;
    case ChangeTarget::direct:
      return fido::kFlavourDirect;
    case ChangeTarget::normal:
    case ChangeTarget::restore:
      break;
  }
  return kind == 'L' ? fido::kAttachNormal : fido::kFlavourNormal;
}

// The new extension of a name, or false when the name is passed over.
bool new_extension(std::string_view extension, ChangeTarget target, std::string* out) {
  if (target == ChangeTarget::restore) {
    char restored[4];
    if (!fido::restored_extension(extension, restored)) return false;
    *out = restored;
  } else {
    const char second = ascii::upper(extension[1]);
    if (second != 'L' && second != 'U') return false;
    *out = std::string(1, new_first_letter(target, second)) + std::string(extension.substr(1));
  }
  // The new extension is spelled as this system builds names, whatever case was found.
  *out = ascii::upper_of(*out);
  // A file that has the target name already stays as it is.
  return *out != ascii::upper_of(extension);
}

}  // namespace

const char* change_word(ChangeTarget target) {
  switch (target) {
    case ChangeTarget::crash:
      return "CRASH  ";
    case ChangeTarget::hold:
      return "HOLD   ";
    case ChangeTarget::direct:
      return "DIRECT ";
    case ChangeTarget::normal:
    case ChangeTarget::restore:
      break;
  }
  return "UNDO   ";
}

namespace {

// Renames or merges one file of a node whose busy flag the run holds.
bool change_claimed_file(ZarvState& state, const std::string& holding, const std::string& name,
                         fido::NodeAddress address, const std::string& ext, Announce announce, ChangeTarget target,
                         std::string* renamed) {
  if (announce == Announce::each_file) {
    if (target == ChangeTarget::restore) {
      con_printf("\rSEND TO %s", shown_address(state, address).c_str());
    } else {
      con_printf("\r%s %s", change_word(target), shown_address(state, address).c_str());
    }
  }
  const std::string new_name = name.substr(0, fido::kAddressDigits + 1) + ext;
  renamed->clear();
  switch (rename_or_merge(state, holding + name, holding + new_name, RenameFailure::carries_on)) {
    case Moved::renamed:
      *renamed = new_name;
      return true;
    case Moved::merged:
      return true;
    case Moved::failed:
      break;
  }
  return false;
}

}  // namespace

bool change_file_flavour(ZarvState& state, const fido::OutboundDirectory& where, const std::string& name,
                         ChangeTarget target, Announce announce, std::string* renamed) {
  fido::NodeAddress named;
  std::string_view extension;
  std::string ext;
  if (!fido::parse_holding_name(name, &named, &extension) || !new_extension(extension, target, &ext)) return false;
  const fido::NodeAddress address = address_in(where, named);
  if (!claim(state, address)) return false;
  const bool changed = change_claimed_file(state, where.path, name, address, ext, announce, target, renamed);
  release_node(state.busy, address);
  return changed;
}

bool change_file_flavour(ZarvState& state, const std::string& name, ChangeTarget target, Announce announce,
                         std::string* renamed) {
  return change_file_flavour(state, zone_outbound_of(state, 0), name, target, announce, renamed);
}

void change_flavour(ZarvState& state, std::string_view pattern, ChangeTarget target, Announce announce) {
  if (announce == Announce::normalizing) con_write("\r\nNormalizing ...\r\n");
  change_flavour(state, zone_outbound_of(state, 0), pattern, target, announce);
  if (announce == Announce::normalizing) con_write("\rNormalizing completed\r\n");
}

void change_flavour(ZarvState& state, const fido::OutboundDirectory& where, std::string_view pattern,
                    ChangeTarget target, Announce announce) {
  const std::string& holding = where.path;
  std::set<SortedName> matching;
  for (std::string& name : dos::find_files(holding + std::string(pattern))) {
    std::string up = ascii::upper_of(name);
    matching.insert(SortedName{std::move(up), std::move(name)});
  }
  std::vector<SortedName> batch;
  while (!matching.empty()) {
    batch.clear();
    for (auto it = matching.begin(); it != matching.end() && batch.size() < kBatchSize; ++it) batch.push_back(*it);
    bool progress = false;
    for (const SortedName& found : batch) {
      std::string renamed;
      if (!change_file_flavour(state, where, found.name, target, announce, &renamed)) continue;
      progress = true;
      matching.erase(found);
      // A new name that the pattern still matches is found by the next search.
      if (!renamed.empty() && dos::wild_match(pattern, renamed)) {
        matching.insert(SortedName{ascii::upper_of(renamed), renamed});
      }
    }
    if (batch.size() < kBatchSize) break;
    // A full batch that changed nothing would be found again and again: its names are set
    // aside and the search goes on with the names after them.
    if (!progress) {
      for (const SortedName& found : batch) matching.erase(found);
    }
  }
}

}  // namespace zarv
