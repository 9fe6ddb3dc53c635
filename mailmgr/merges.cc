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

namespace zarv {
namespace {

void report_merge_failure(const std::string& old_path, const std::string& new_path) {
  std::string label = "Can't merge '" + old_path + "' into '" + new_path + "'";
  error_line(label.c_str());
}

void collision(const std::string& old_path, const std::string& new_path) {
  con_printf("\rName collision cannot be avoided '%s' -=> '%s'\n", old_path.c_str(), new_path.c_str());
}

bool finish_merge(ZarvState& state, bool ok, const std::string& old_path, const std::string& new_path) {
  if (!ok) {
    report_merge_failure(old_path, new_path);
    carried_on(state);
    return false;
  }
  if (!dos::remove_file(old_path)) {
    error_line(("Can't delete " + old_path).c_str());
    carried_on(state);
  }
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
  bool ok = fido::append_list(out, in);
  if (::close(out) != 0) ok = false;
  io::close_keeping_errno(in);
  return finish_merge(state, ok, old_path, new_path);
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
  if (ok) ok = fido::append_packet_messages(packet, in);
  if (packet.fd >= 0 && !fido::close_packet_file(packet)) ok = false;
  io::close_keeping_errno(in);
  return finish_merge(state, ok, old_path, new_path);
}

}  // namespace zarv
