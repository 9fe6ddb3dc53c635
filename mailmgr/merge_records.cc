// Records of merges in progress, and the recovery of a stopped run's merges.
#include "mailmgr/merge_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"
#include "fido/packet.h"
#include "mailmgr/claims.h"
#include "mailmgr/outbounds.h"

namespace zarv {
namespace {

constexpr char kMergePattern[] = "*.merge";
constexpr char kTemporaryPattern[] = "*.tmp";
constexpr std::size_t kRecordMax = 256;

struct MergeRecord {
  MergeKind kind = MergeKind::packet;
  std::string target;  // bare name
  std::int64_t offset = 0;
};

constexpr std::string_view kBeside = "../";

// A target as a record names it: a bare name, or "../DIR/NAME" with DIR and NAME bare names.
bool is_record_target(std::string_view target) {
  auto bare = [](std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
  };
  if (target.substr(0, kBeside.size()) != kBeside) return bare(target);
  target.remove_prefix(kBeside.size());
  const std::size_t slash = target.find('/');
  return slash != std::string_view::npos && bare(target.substr(0, slash)) && bare(target.substr(slash + 1));
}

// A path's directory as spelled on disk (without its last separator) and its last component.
std::pair<std::string, std::string> split_resolved(const std::string& path) {
  const std::string resolved = dos::resolve(path);
  const std::size_t cut = dos::last_component(resolved);
  std::string dir = resolved.substr(0, cut);
  if (!dir.empty()) dir.pop_back();
  return {dir, resolved.substr(cut)};
}

// The target as the record of a merge from source names it; false when it lies neither in the
// source's directory nor in one beside it.
bool record_target(const std::string& source, const std::string& target, std::string* named) {
  const auto [source_dir, source_name] = split_resolved(source);
  const auto [target_dir, target_name] = split_resolved(target);
  if (source_dir == target_dir) {
    *named = target_name;
    return true;
  }
  const std::size_t source_cut = dos::last_component(source_dir);
  const std::size_t target_cut = dos::last_component(target_dir);
  if (source_dir.substr(0, source_cut) != target_dir.substr(0, target_cut) || target_cut == target_dir.size()) {
    return false;
  }
  *named = std::string(kBeside) + target_dir.substr(target_cut) + "/" + target_name;
  return true;
}

// Reads a record; false for one that is not whole (a run stopped while writing it, before
// any byte was appended).
bool read_merge_record(const std::string& path, MergeRecord* record) {
  int fd = dos::open_file(path, O_RDONLY);
  if (fd < 0) return false;
  char text[kRecordMax + 1];
  const std::int64_t n = io::read_at(fd, text, kRecordMax, 0);
  ::close(fd);
  if (n < 5 || text[n - 1] != '\n') return false;
  text[n - 1] = '\0';
  if ((text[0] != 'P' && text[0] != 'L') || text[1] != ' ') return false;
  record->kind = static_cast<MergeKind>(text[0]);
  const std::string rest(text + 2);
  const std::size_t blank = rest.rfind(' ');
  if (blank == std::string::npos || blank == 0) return false;
  record->target = rest.substr(0, blank);
  char* end = nullptr;
  const long long offset = std::strtoll(rest.c_str() + blank + 1, &end, 10);
  if (*end != '\0' || offset < 0 || !is_record_target(record->target)) return false;
  record->offset = offset;
  return true;
}

// Cuts the target back to where it ended before the merge.
bool cut_back(const std::string& target, const MergeRecord& record) {
  int fd = dos::open_file(target, O_RDWR);
  if (fd < 0) return errno == ENOENT;  // a target that went meanwhile holds nothing twice
  bool ok = true;
  if (record.kind == MergeKind::packet) {
    const std::int64_t end = record.offset + static_cast<std::int64_t>(fido::kEndMarkerSize);
    ok = io::write_at(fd, fido::kEndMarker.data(), fido::kEndMarker.size(), record.offset) &&
         ftruncate(fd, static_cast<off_t>(end)) == 0;
  } else {
    ok = ftruncate(fd, static_cast<off_t>(record.offset)) == 0;
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

bool write_merge_record(const std::string& source, const std::string& target, MergeKind kind, std::int64_t offset) {
  const std::string path = fido::merge_record_name(source);
  std::string named;
  if (!record_target(source, target, &named)) {
    errno = EXDEV;
    return false;
  }
  const std::string line =
      std::string(1, static_cast<char>(kind)) + " " + named + " " + std::to_string(offset) + "\n";
  int fd = dos::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // On disk before any byte is appended: a stop of the machine leaves no merge unrecorded.
  bool ok = io::write_all(fd, line) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = whole::sync_directory(whole::directory_of(path));
  if (!ok) {
    const int saved = errno;
    dos::remove_file(path);
    errno = saved;
  }
  return ok;
}

void remove_merge_record(const std::string& source) {
  const std::string path = fido::merge_record_name(source);
  // The source's deletion on disk first: a record that goes before it would leave the
  // messages in both files after a stop of the machine.
  if (!whole::sync_directory(whole::directory_of(path))) {
    error_line(("Can't sync the directory of " + path).c_str());
    return;
  }
  if (!dos::remove_file(path)) error_line(("Can't delete " + path).c_str());
}

namespace {

// The node whose file the target of a record is, in the outbound that holds it. False for a
// target that is no node's file, or in a directory that is no outbound.
bool target_node(const std::vector<fido::OutboundDirectory>& outbounds, const fido::OutboundDirectory& where, const std::string& target,
                 fido::NodeAddress* node) {
  const std::string name = target.substr(target.rfind('/') + 1);
  fido::NodeAddress named;
  std::string_view extension;
  if (!fido::parse_holding_name(name, &named, &extension)) return false;
  if (name.size() == target.size()) {
    *node = address_in(where, named);
    return true;
  }
  const std::string dir = dos::resolve(where.path + target.substr(0, target.size() - name.size()));
  for (const fido::OutboundDirectory& other : outbounds) {
    if (dos::resolve(other.path) == dir) {
      *node = address_in(other, named);
      return true;
    }
  }
  return false;
}

void recover_merges_in(ZarvState& state, const std::vector<fido::OutboundDirectory>& outbounds, const fido::OutboundDirectory& where) {
  const std::string& holding = where.path;
  // The run holds the holding area's lock: the temporaries are a stopped run's.
  for (const std::string& name : dos::find_files(holding + kTemporaryPattern)) {
    if (fido::is_in_progress_name(name)) dos::remove_file(holding + name);
  }
  for (const std::string& name : dos::find_files(holding + kMergePattern)) {
    const std::string record_path = holding + name;
    const std::string source = record_path.substr(0, record_path.size() - (sizeof ".merge" - 1));
    MergeRecord record;
    if (!read_merge_record(record_path, &record) || !dos::exists(source)) {
      // Not whole: no byte was appended yet. Or the source went: the merge was done.
      dos::remove_file(record_path);
      continue;
    }
    fido::NodeAddress node;
    const bool named = target_node(outbounds, where, record.target, &node);
    if (named && !claim(state, node)) continue;
    const std::string target = holding + record.target;
    con_printf("\rUndoing the merge of %s into %s left by a stopped run\r\n", source.c_str(), target.c_str());
    if (cut_back(target, record)) {
      dos::remove_file(record_path);
    } else {
      error_line(("Can't undo the merge into " + target).c_str());
      carried_on(state);
    }
    if (named) release_node(state.busy, node);
  }
}

}  // namespace

void recover_merges(ZarvState& state) {
  const std::vector<fido::OutboundDirectory> outbounds = existing_outbounds(state);
  for (const fido::OutboundDirectory& where : outbounds) recover_merges_in(state, outbounds, where);
}

}  // namespace zarv
