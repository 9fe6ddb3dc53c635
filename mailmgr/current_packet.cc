// The current packet: opening (creating or continuing) a node's packet and closing it.
#include "mailmgr/current_packet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/node_settings.h"
#include "fido/packet.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/run.h"

namespace zarv {
namespace {

using fido::NodeAddress;
using fido::PacketEnd;
using fido::PacketFile;

// Packets remembered after closing: enough for the flavours of one destination.
constexpr std::size_t kRememberedPackets = 4;

bool file_state(int fd, PacketEnd* end) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  end->device = static_cast<std::uint64_t>(st.st_dev);
  end->inode = static_cast<std::uint64_t>(st.st_ino);
  end->size = static_cast<std::int64_t>(st.st_size);
  end->changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

// Continues a packet that is as this run closed it at its known end marker.
bool continue_known_packet(const ZarvState& state, PacketFile& p) {
  PacketEnd now;
  if (!file_state(p.fd, &now)) return false;
  for (const PacketEnd& known : state.closed_packets) {
    if (known.path == p.path && known.device == now.device && known.inode == now.inode && known.size == now.size &&
        known.changed_ns == now.changed_ns) {
      p.marker = p.cursor = known.marker;
      return true;
    }
  }
  return false;
}

void remember_packet(ZarvState& state, const PacketFile& p) {
  PacketEnd end;
  end.path = p.path;
  end.marker = p.marker;
  std::vector<PacketEnd>& closed = state.closed_packets;
  std::erase_if(closed, [&](const PacketEnd& known) { return known.path == p.path; });
  if (!file_state(p.fd, &end) || end.size != p.marker + static_cast<std::int64_t>(fido::kEndMarkerSize)) return;
  if (closed.size() == kRememberedPackets) closed.erase(closed.begin());
  closed.push_back(end);
}

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The header of a new packet: type 2 while zones are not known; otherwise type 2+, from the
// primary address in the own zone, with the link's packet password.
fido::PacketHeader new_packet_header(const ZarvState& state, NodeAddress destination) {
  if (!zones_known(state)) return fido::make_packet_header(state.params.primary, destination, local_now());
  destination = in_own_zone(state, destination);
  fido::PacketHeader header =
      fido::make_packet_header_2plus(in_own_zone(state, state.params.primary), destination, local_now());
  // The node settings file holds no password longer than the field.
  if (const std::string* password = fido::link_password(state.node, destination)) {
    fido::set_packet_password(header, *password);
  }
  return header;
}

// The temporary name of a new packet, with this process's id (asked of the system once).
std::string temporary_of(const std::string& path) {
  static const long pid = static_cast<long>(getpid());
  return fido::temporary_name(path, pid);
}

}  // namespace

void show_packet(const ZarvState& state, char flavour, NodeAddress destination) {
  con_printf(" ... To: %s", shown_address(state, destination).c_str());
  if (flavour == fido::kFlavourCrash) con_write(" (CRASH)");
  if (flavour == fido::kFlavourHold) con_write(" (HOLD)");
}

void cannot_make(ZarvState& state, const std::string& path) {
  con_write("\r\nCan't create OUT file\r\n");
  error_line(path.c_str());
  end_run(state, kExitStopped);
}

bool open_packet(ZarvState& state, char flavour, NodeAddress destination, bool verbose) {
  close_packet(state);
  if (verbose) show_packet(state, flavour, destination);
  PacketFile& p = state.packet;
  p.path = fido::packet_name(node_directory(state, destination), files_address(destination), flavour);
  p.address = destination;
  p.flavour = flavour;
  const fido::PacketHeader header = new_packet_header(state, destination);
  // The outbound of another zone and a point directory are made when first needed.
  if (!make_node_directory(state, destination)) cannot_make(state, node_directory(state, destination));

  p.fd = dos::open_file(p.path, O_RDWR);
  if (p.fd >= 0) {
    const fido::PacketEndFound found =
        continue_known_packet(state, p) ? fido::PacketEndFound::ok : fido::find_packet_end(p);
    if (found == fido::PacketEndFound::ok) {
      if (verbose) con_write(" (append)");
      return false;
    }
    // Shorter than a header and an end marker: no packet this system wrote, begun anew.
    if (found == fido::PacketEndFound::error || !fido::write_new_packet(p, header)) cannot_make(state, p.path);
    return true;
  }
  // A file that exists but cannot be opened is never created over; it is reported with the
  // reason it could not be opened.
  if (errno != ENOENT) cannot_make(state, p.path);
  // A new packet is written whole under a temporary name and then given its own, so that a
  // mailer never meets an empty packet or one without its header.
  const std::string temporary = temporary_of(p.path);
  p.fd = dos::open_file(temporary, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (p.fd < 0) cannot_make(state, p.path);
  if (!fido::write_new_packet(p, header) || !dos::rename_file(temporary, p.path)) {
    int saved = errno;
    close(p.fd);
    p.fd = -1;
    dos::remove_file(temporary);
    errno = saved;
    cannot_make(state, p.path);
  }
  return true;
}

void close_packet(ZarvState& state) {
  PacketFile& p = state.packet;
  if (!fido::packet_is_open(p)) return;
  if (p.cursor != p.marker) fido::abandon_append(p);
  remember_packet(state, p);
  fido::close_packet_file(p);
}

bool open_destination_packet(ZarvState& state, DestinationPacket& packet, char flavour, NodeAddress destination) {
  PacketFile& p = packet.file;
  p.path = fido::packet_name(node_directory(state, destination), files_address(destination), flavour);
  p.address = destination;
  p.flavour = flavour;
  packet.header = new_packet_header(state, destination);
  packet.temporary = temporary_of(p.path);
  int existing = -1;
  if (dos::listed(p.path)) {
    // Opened for writing, as it is changed: a file that exists but cannot be opened so (a
    // read-only packet) is never created over.
    existing = dos::open_file(p.path, O_RDWR | O_CLOEXEC);
    if (existing < 0 && errno != ENOENT) {
      packet.temporary.clear();
      return false;
    }
  }
  p.fd = dos::open_file(packet.temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (p.fd < 0) {
    if (existing >= 0) io::close_keeping_errno(existing);
    packet.temporary.clear();
    return false;
  }
  packet.is_new = existing < 0;
  packet.started = false;
  if (packet.is_new) return true;
  // An existing packet is continued in a copy, which takes its place once its messages are
  // marked: until then the mailer sends the packet as it was.
  struct stat st;
  bool ok = ::fstat(existing, &st) == 0 && io::copy_to_end(existing, p.fd);
  if (ok && ::fchown(p.fd, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) ok = false;
  if (ok) ok = ::fchmod(p.fd, st.st_mode & 07777) == 0;
  io::close_keeping_errno(existing);
  fido::PacketEndFound found = ok ? fido::find_packet_end(p) : fido::PacketEndFound::error;
  if (found == fido::PacketEndFound::ok) {
    con_write(" (append)");
    packet.started = true;
    return true;
  }
  // Shorter than a header and an end marker: no packet this system wrote, begun anew.
  if (found == fido::PacketEndFound::too_short && ::ftruncate(p.fd, 0) == 0 && fido::write_new_packet(p, packet.header)) {
    packet.started = true;
    return true;
  }
  const int saved = errno;
  ::close(p.fd);
  p.fd = -1;
  dos::remove_file(packet.temporary);
  packet.temporary.clear();
  errno = saved;
  return false;
}

bool start_destination_packet(DestinationPacket& packet) {
  if (packet.started) return true;
  packet.started = fido::write_new_packet(packet.file, packet.header);
  return packet.started;
}

bool write_destination_messages(DestinationPacket& packet, const struct iovec* parts, std::size_t count) {
  if (packet.started) return fido::append_messages(packet.file, parts, count);
  packet.started = fido::write_whole_packet(packet.file, packet.header, parts, count);
  return packet.started;
}

bool close_destination_packet(DestinationPacket& packet, PackingCommit& commit, std::vector<int>* fds) {
  bool ok = true;
  if (packet.file.fd >= 0) {
    ok = start_destination_packet(packet);
    if (ok) {
      commit.packets.push_back(PendingPacket{packet.temporary, packet.file.path, packet.is_new});
    } else {
      const int saved = errno;
      dos::remove_file(packet.temporary);
      errno = saved;
    }
    if (fds) {
      fds->push_back(packet.file.fd);
    } else {
      io::close_keeping_errno(packet.file.fd);
    }
  }
  packet = DestinationPacket{};
  return ok;
}

}  // namespace zarv
