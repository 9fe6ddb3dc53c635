// A node's packet from opening to closing, for packing and the route commands alike.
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
#include "common/whole_file.h"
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

// A new packet gets the mode and group the holding area gives new files. It is not synced
// when it gets its name: the caller syncs what a phase wrote at once.
constexpr whole::Policy kNewPacket{whole::Durability::unsynced, whole::ModeFrom::directory, 0666};

// Packets remembered after closing: enough for the flavours of one destination.
constexpr std::size_t kRememberedPackets = 4;

bool file_state(int fd, PacketEnd* end) { return io::identity_of(fd, &end->file); }

// Continues a packet that is as this run closed it at its known end marker.
bool continue_known_packet(const ZarvState& state, PacketFile& p) {
  if (state.closed_packets.empty()) return false;
  PacketEnd now;
  if (!file_state(p.fd, &now)) return false;
  for (const PacketEnd& known : state.closed_packets) {
    if (known.path == p.path && known.file == now.file) {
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
  if (!file_state(p.fd, &end) || end.file.size != p.marker + static_cast<std::int64_t>(fido::kEndMarkerSize)) return;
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

namespace {

// Continues an existing packet, open at fd, in a copy under its temporary name: the copy gets
// the packet's bytes, mode and group, and is positioned on its end marker.
PacketOpened continue_in_copy(ZarvState& state, NodePacket& packet, int existing, NodeAddress destination) {
  PacketFile& p = packet.file;
  packet.temporary = temporary_of(p.path);
  packet.copied = true;
  p.fd = dos::open_file(packet.temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  struct stat st;
  bool ok = p.fd >= 0 && ::fstat(existing, &st) == 0 && io::copy_to_end(existing, p.fd);
  if (ok && ::fchown(p.fd, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) ok = false;
  if (ok) ok = ::fchmod(p.fd, st.st_mode & 07777) == 0;
  io::close_keeping_errno(existing);
  const fido::PacketEndFound found = ok ? fido::find_packet_end(p) : fido::PacketEndFound::error;
  if (found == fido::PacketEndFound::ok) {
    packet.started = true;
    return PacketOpened::continued;
  }
  // Shorter than a header and an end marker: no packet this system wrote, begun anew.
  packet.header = new_packet_header(state, destination);
  if (found == fido::PacketEndFound::too_short && ::ftruncate(p.fd, 0) == 0 && fido::write_new_packet(p, packet.header)) {
    packet.started = true;
    return PacketOpened::created;
  }
  const int saved = errno;
  if (p.fd >= 0) ::close(p.fd);
  p.fd = -1;
  dos::remove_file(packet.temporary);
  packet.temporary.clear();
  errno = saved;
  return PacketOpened::failed;
}

}  // namespace

PacketOpened open_node_packet(ZarvState& state, NodePacket& packet, char flavour, NodeAddress destination,
                              PacketCopy copy) {
  packet = NodePacket{};
  PacketFile& p = packet.file;
  const fido::NodePlace place = node_place(state, destination);
  p.path = fido::packet_name(place.directory, place.files, flavour);
  p.address = destination;
  p.flavour = flavour;
  if (dos::listed(p.path)) {
    p.fd = dos::open_file(p.path, O_RDWR);
    if (p.fd >= 0 && copy == PacketCopy::in_copy) {
      const int existing = p.fd;
      p.fd = -1;
      return continue_in_copy(state, packet, existing, destination);
    }
    if (p.fd >= 0) {
      const fido::PacketEndFound found =
          continue_known_packet(state, p) ? fido::PacketEndFound::ok : fido::find_packet_end(p);
      if (found == fido::PacketEndFound::ok) {
        packet.started = true;
        return PacketOpened::continued;
      }
      // Shorter than a header and an end marker: no packet this system wrote, begun anew.
      packet.header = new_packet_header(state, destination);
      if (found == fido::PacketEndFound::too_short && fido::write_new_packet(p, packet.header)) {
        packet.started = true;
        return PacketOpened::created;
      }
      io::close_keeping_errno(p.fd);
      p.fd = -1;
      return PacketOpened::failed;
    }
    // A file that exists but cannot be opened is never created over.
    if (errno != ENOENT) return PacketOpened::failed;
  }
  // A new packet is written under a temporary name and then given its own, so that a mailer
  // never meets an empty packet or one without its header.
  packet.header = new_packet_header(state, destination);
  packet.temporary = temporary_of(p.path);
  p.fd = whole::open_temporary(p.path, packet.temporary, kNewPacket);
  if (p.fd < 0) {
    packet.temporary.clear();
    return PacketOpened::failed;
  }
  return PacketOpened::created;
}

bool start_node_packet(NodePacket& packet) {
  if (packet.started) return true;
  packet.started = fido::write_new_packet(packet.file, packet.header);
  return packet.started;
}

bool write_node_messages(NodePacket& packet, const struct iovec* parts, std::size_t count) {
  if (packet.started) return fido::append_messages(packet.file, parts, count);
  packet.started = fido::write_whole_packet(packet.file, packet.header, parts, count);
  return packet.started;
}

bool place_node_packet(NodePacket& packet, std::int64_t* moved_by) {
  *moved_by = 0;
  if (packet.temporary.empty()) return true;
  PacketFile& p = packet.file;
  const bool placed = whole::give_name(p.fd, p.path, packet.temporary, kNewPacket);
  packet.temporary.clear();
  if (placed) return true;
  bool ok = false;
  if (errno == EEXIST) {
    // Another program made the packet since the listing was read: it gets the messages.
    PacketFile other = p;
    other.fd = dos::open_file(p.path, O_RDWR);
    if (other.fd >= 0) {
      ok = fido::find_packet_end(other) == fido::PacketEndFound::ok;
      const std::int64_t at = other.marker;
      ok = ok && fido::append_packet_messages(other, p.fd);
      if (ok) {
        *moved_by = at - static_cast<std::int64_t>(fido::kPacketHeaderSize);
        std::swap(p.fd, other.fd);
        p.marker = p.cursor = other.marker;
      }
      io::close_keeping_errno(other.fd);
    }
  }
  return ok;
}

bool close_node_packet(NodePacket& packet, std::vector<int>* fds) {
  bool ok = true;
  if (packet.file.fd >= 0 && !packet.temporary.empty()) {
    std::int64_t moved_by = 0;
    ok = start_node_packet(packet) && place_node_packet(packet, &moved_by);
  }
  if (!packet.temporary.empty()) {
    const int saved = errno;
    dos::remove_file(packet.temporary);
    errno = saved;
  }
  if (packet.file.fd >= 0) {
    if (fds) {
      fds->push_back(packet.file.fd);
    } else {
      io::close_keeping_errno(packet.file.fd);
    }
  }
  packet = NodePacket{};
  return ok;
}

bool open_packet(ZarvState& state, char flavour, NodeAddress destination) {
  close_packet(state);
  // The outbound of another zone and a point directory are made when first needed.
  const fido::NodePlace place = node_place(state, destination);
  if (!make_node_directory(state, place)) cannot_make(state, place.directory);
  NodePacket& packet = state.packet;
  const PacketOpened opened = open_node_packet(state, packet, flavour, destination);
  // A new packet gets its name at once: route commands append to it under its own name.
  std::int64_t moved_by = 0;
  if (opened == PacketOpened::failed ||
      (opened == PacketOpened::created && !(start_node_packet(packet) && place_node_packet(packet, &moved_by)))) {
    const int saved = errno;
    const std::string path = packet.file.path;
    if (!packet.temporary.empty()) dos::remove_file(packet.temporary);
    if (packet.file.fd >= 0) ::close(packet.file.fd);
    packet = NodePacket{};
    errno = saved;
    cannot_make(state, path);
  }
  return opened == PacketOpened::created;
}

bool hand_to_commit(NodePacket& packet, PackingCommit& commit, std::vector<int>* fds) {
  bool ok = true;
  if (packet.file.fd >= 0) {
    ok = start_node_packet(packet);
    if (ok) {
      commit.packets.push_back(PendingPacket{packet.temporary, packet.file.path, !packet.copied});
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
  packet = NodePacket{};
  return ok;
}

void close_packet(ZarvState& state) {
  PacketFile& p = state.packet.file;
  if (!fido::packet_is_open(p)) return;
  if (p.cursor != p.marker) fido::abandon_append(p);
  remember_packet(state, p);
  close_node_packet(state.packet);
}

}  // namespace zarv
