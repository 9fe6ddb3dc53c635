// The current packet: opening (creating or continuing) a node's packet and closing it.
#include "mailmgr/current_packet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/holding_names.h"
#include "mailmgr/packet.h"

namespace {

[[noreturn]] void cannot_make(ZarvState& state, const std::string& path) {
  con_write("\r\nCan't create OUT file\r\n");
  error_line(path.c_str());
  end_run(state, 1);
}

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

bool open_packet(ZarvState& state, char flavour, NodeAddress destination, bool verbose) {
  close_packet(state);
  if (verbose) {
    con_printf(" ... To: %4d/%-4d", destination.net, destination.node);
    if (flavour == kFlavourCrash) con_write(" (CRASH)");
    if (flavour == kFlavourHold) con_write(" (HOLD)");
  }
  PacketFile& p = state.packet;
  p.path = packet_name(state.settings.holding_area, destination, flavour);
  p.address = destination;
  p.flavour = flavour;
  const PacketHeader header = make_packet_header(state.params.primary, destination, local_now());

  p.fd = dos::open_file(p.path, O_RDWR);
  if (p.fd >= 0) {
    if (find_packet_end(p)) {
      if (verbose) con_write(" (append)");
      return false;
    }
    // Shorter than a header and an end marker: no packet this system wrote, begun anew.
    if (errno != 0 || !write_new_packet(p, header)) cannot_make(state, p.path);
    return true;
  }
  // A file that exists but cannot be opened is never created over; it is reported with the
  // reason it could not be opened.
  const int open_error = errno;
  p.fd = dos::open_file(p.path, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (p.fd < 0) {
    if (errno == EEXIST && open_error != ENOENT) errno = open_error;
    cannot_make(state, p.path);
  }
  if (!write_new_packet(p, header)) {
    int saved = errno;
    close(p.fd);
    p.fd = -1;
    dos::remove_file(p.path);
    errno = saved;
    cannot_make(state, p.path);
  }
  return true;
}

void close_packet(ZarvState& state) { close_packet_file(state.packet); }

void end_run(ZarvState& state, int code) {
  close_packet(state);
  con_flush();
  std::exit(code);
}
