// Merges in the holding area: packets and attach lists appended to another of their kind.
#include "mailmgr/merges.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/attach_lists.h"
#include "fido/holding_names.h"
#include "fido/packet.h"
#include "mailmgr/merge_records.h"
#include "mailmgr/run.h"

namespace zarv {
namespace {

void report_merge_failure(const std::string& old_path, const std::string& new_path) {
  std::string label = "Can't merge '" + old_path + "' into '" + new_path + "'";
  error_line(label.c_str());
}

void collision(const std::string& old_path, const std::string& new_path) {
  con_printf("\rName collision cannot be avoided '%s' -=> '%s'\n", old_path.c_str(), new_path.c_str());
}

// Deletes the old file after a merge that worked (its record goes after it), or reports one
// that failed (the target was cut back, so the record goes at once). An old file that cannot
// be deleted has its contents taken out of the new one again by undo, so that nothing is in
// both files and nothing appended later is cut off by the record's next reader.
bool finish_merge(ZarvState& state, bool ok, bool recorded, const std::string& old_path, const std::string& new_path,
                  const std::function<bool()>& undo) {
  if (ok && !dos::remove_file(old_path)) {
    const int saved = errno;
    error_line(("Can't delete " + old_path).c_str());
    const bool undone = undo();
    errno = saved;
    if (!undone) {
      // The record stays: the next run finds both files and cuts the target back.
      error_line(("Can't undo the merge into " + new_path).c_str());
      carried_on(state);
      return true;
    }
    ok = false;
  }
  if (!ok) {
    report_merge_failure(old_path, new_path);
    carried_on(state);
    if (recorded) remove_merge_record(old_path);
    return false;
  }
  remove_merge_record(old_path);
  return true;
}

}  // namespace

bool whole_packet_or_set_aside(ZarvState& state, const std::string& path, int fd) {
  // Bytes that are no packed message of this system's reading (another program's) are kept
  // whole by a merge; a packet cut off, or one too short to hold a header, is not whole.
  std::int64_t at = 0;
  const std::int64_t length = io::file_length(fd);
  // An empty file holds nothing to lose (a packet whose name reached the disk before its
  // bytes, after a stop of the machine): it is merged as the nothing it holds.
  if (length == 0) return true;
  if (length >= static_cast<std::int64_t>(fido::kPacketHeaderSize + fido::kEndMarkerSize)) {
    const fido::Walk walk = fido::walk_packet(fd, &at);
    if (walk == fido::Walk::marker || walk == fido::Walk::unknown) return true;
  }
  const std::string aside = fido::set_aside_name(dos::resolve(path));
  con_printf("\r\n%s is no whole packet: set aside as %s\r\n", path.c_str(), aside.c_str());
  if (!dos::rename_file(path, aside)) error_line(("Can't rename " + path).c_str());
  carried_on(state);
  return false;
}

bool merge_attach_lists(ZarvState& state, const std::string& old_path, const std::string& new_path) {
  int in = dos::open_file(old_path, O_RDONLY);
  if (in < 0) {
    collision(old_path, new_path);
    carried_on(state);
    return false;
  }
  int out = fido::open_list(new_path, false);
  if (out < 0) {
    collision(old_path, new_path);
    carried_on(state);
    ::close(in);
    return false;
  }
  con_printf("adding %s to %s\n", old_path.c_str(), new_path.c_str());
  // A last line without its line feed gets one, so that no two lines run together.
  const std::int64_t length = io::file_length(out);
  const bool recorded = length >= 0 && write_merge_record(old_path, new_path, MergeKind::list, length);
  // The lines on disk before the old list goes.
  bool ok = recorded && fido::append_list(out, in) && ::fsync(out) == 0;
  io::close_keeping_errno(in);
  const bool merged = finish_merge(state, ok, recorded, old_path, new_path,
                                   [&] { return ftruncate(out, static_cast<off_t>(length)) == 0; });
  if (::close(out) != 0 && merged) error_line(("Can't close " + new_path).c_str());
  return merged;
}

bool merge_packets(ZarvState& state, const std::string& old_path, const std::string& new_path) {
  int in = dos::open_file(old_path, O_RDONLY);
  if (in < 0) {
    report_merge_failure(old_path, new_path);
    carried_on(state);
    return false;
  }
  if (!whole_packet_or_set_aside(state, old_path, in)) {
    ::close(in);
    return false;
  }
  fido::PacketFile packet;
  packet.path = new_path;
  packet.fd = dos::open_file(new_path, O_RDWR);
  bool ok = packet.fd >= 0;
  if (ok) {
    switch (fido::find_packet_end(packet)) {
      case fido::PacketEndFound::ok:
        break;
      case fido::PacketEndFound::too_short:
        errno = EINVAL;  // shorter than a header and an end marker: no packet
        ok = false;
        break;
      case fido::PacketEndFound::error:
        ok = false;
        break;
    }
  }
  const std::int64_t before = packet.marker;
  const bool recorded = ok && write_merge_record(old_path, new_path, MergeKind::packet, before);
  // The messages on disk before the old packet goes.
  if (recorded) ok = fido::append_packet_messages(packet, in) && ::fsync(packet.fd) == 0;
  else ok = false;
  io::close_keeping_errno(in);
  const bool merged =
      finish_merge(state, ok, recorded, old_path, new_path, [&] { return fido::cut_packet_back(packet, before); });
  if (packet.fd >= 0 && !fido::close_packet_file(packet) && merged) error_line(("Can't close " + new_path).c_str());
  return merged;
}

Moved rename_or_merge(ZarvState& state, const std::string& old_path, const std::string& new_path,
                      RenameFailure on_failure) {
  if (dos::rename_file(old_path, new_path)) return Moved::renamed;
  if (errno == EEXIST) {
    const bool list = ascii::upper(new_path.back()) == 'O';
    const bool merged = list ? merge_attach_lists(state, old_path, new_path) : merge_packets(state, old_path, new_path);
    return merged ? Moved::merged : Moved::failed;
  }
  if (on_failure == RenameFailure::stops_run) {
    con_printf("\r\nCould not rename '%s' to '%s'\r\n", old_path.c_str(), new_path.c_str());
    end_run(state, kExitStopped);
  }
  con_printf("\r\nCan't rename '%s' to '%s'\r\n", old_path.c_str(), new_path.c_str());
  carried_on(state);
  return Moved::failed;
}

}  // namespace zarv
