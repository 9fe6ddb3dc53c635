// Merges in the holding area: packets and attach lists appended to another of their kind.
#include "mailmgr/merges.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/attach_lists.h"
#include "fido/packet.h"
#include "mailmgr/merge_records.h"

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
// that failed (the target was cut back, so the record goes at once).
bool finish_merge(ZarvState& state, bool ok, bool recorded, const std::string& old_path, const std::string& new_path) {
  if (!ok) {
    report_merge_failure(old_path, new_path);
    carried_on(state);
    if (recorded) remove_merge_record(old_path);
    return false;
  }
  if (!dos::remove_file(old_path)) {
    error_line(("Can't delete " + old_path).c_str());
    carried_on(state);
    // The record stays: the next run finds both files and cuts the target back, so the
    // contents never go out twice.
    return true;
  }
  remove_merge_record(old_path);
  return true;
}

}  // namespace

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
  bool ok = recorded && fido::append_list(out, in);
  if (::close(out) != 0) ok = false;
  io::close_keeping_errno(in);
  return finish_merge(state, ok, recorded, old_path, new_path);
}

bool merge_packets(ZarvState& state, const std::string& old_path, const std::string& new_path) {
  int in = dos::open_file(old_path, O_RDONLY);
  if (in < 0) {
    report_merge_failure(old_path, new_path);
    carried_on(state);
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
  const bool recorded = ok && write_merge_record(old_path, new_path, MergeKind::packet, packet.marker);
  if (recorded) ok = fido::append_packet_messages(packet, in);
  else ok = false;
  if (packet.fd >= 0 && !fido::close_packet_file(packet)) ok = false;
  io::close_keeping_errno(in);
  return finish_merge(state, ok, recorded, old_path, new_path);
}

}  // namespace zarv
