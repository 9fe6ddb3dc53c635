// Message packing: the work list's stored messages become packed messages in the packets
// of their destinations; attaches and requests go to the destinations' lists.
//
// Nothing is lost: a stored message is marked Sent or deleted only once its whole packed
// message is in the packet and the packet ends with its end marker again. A message whose
// packed form cannot be written leaves the packet as it was and stays in the message path.
#include "mailmgr/packing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/date_text.h"
#include "mailmgr/file_attach.h"
#include "mailmgr/holding_names.h"
#include "mailmgr/stored_message.h"

namespace {

// What packing keeps while it works through one destination.
struct Packing {
  ZarvState& state;
  std::uint8_t* buffer;
  char flavour = kFlavourNormal;
  DestinationLists lists;
};

// Marks a packed stored message: deleted when it is meant to go, otherwise the Sent bit set
// and the whole header written back. A message that cannot be deleted is marked Sent, so
// that it is not packed again.
void finish_stored_message(int fd, const std::string& path, StoredHeader& h) {
  if (attributes(h) & kAttrDeleteAfterPacking) {
    if (dos::remove_file(path)) return;
    error_line(("\n\rCan't delete " + path).c_str());
  }
  set_attributes(h, static_cast<std::uint16_t>(attributes(h) | kAttrSent));
  if (!write_stored_header(fd, h)) error_line(("\n\rError marking " + path + " sent").c_str());
}

// A file request: request-list lines, then the stored message goes.
void request_files(Packing& pk, int fd, const std::string& path, StoredHeader& h, NodeAddress to) {
  if (write_request_lines(pk.state, pk.lists, subject(h), to)) {
    finish_stored_message(fd, path, h);
    con_printf(" ... To: %4d/%-4d (REQ)", to.net, to.node);
  }
  close(fd);
}

// Writes one packed message. False (reported, packet and lists as they were) when it fails.
bool write_packed_message(Packing& pk, StoredHeader& h, int fd, NodeAddress to) {
  PacketFile& packet = pk.state.packet;
  const std::uint16_t attrs = attributes(h);
  const bool attach = (attrs & kAttrFileAttached) && (attrs & kAttrLocal) &&
                      is_own_address(pk.state.params, origin(h));
  std::string subject_to_send = subject(h);
  if (attach && !attach_files(pk.state, pk.lists, subject(h), pk.flavour, to, &subject_to_send)) return false;

  const char* failed = nullptr;
  const PackedFixed fixed = make_packed_fixed(h);
  if (!append_bytes(packet, fixed.data(), fixed.size())) {
    failed = "\n\rError writing header";
  } else {
    if (pk.state.settings.convert_dates) convert_date(date_field(h));
    const std::string texts =
        packed_text(date_text(h)) + packed_text(to_user(h)) + packed_text(from_user(h)) + packed_text(subject_to_send);
    if (!append_bytes(packet, texts.data(), texts.size())) {
      failed = "\n\rError writing header texts";
    } else {
      switch (copy_message_text(fd, packet, pk.buffer)) {
        case CopyResult::ok:
          if (!commit_append(packet)) failed = "\n\rError writing end marker";
          break;
        case CopyResult::read_failed:
          failed = "\n\rError reading message text";
          break;
        case CopyResult::write_failed:
          failed = "\n\rError writing message text";
          break;
      }
    }
  }
  if (!failed) return true;
  error_line(failed);
  abandon_append(packet);
  if (attach) undo_attach_lines(pk.lists);
  return false;
}

void pack_message(Packing& pk, NodeAddress to, std::int16_t number) {
  con_printf("\r%-4d ", number);
  const std::string path = message_name(pk.state.settings.message_path, number);
  int fd = dos::open_file(path, O_RDWR);
  if (fd < 0) {
    con_write("\r\nCan't open ");
    error_line(path.c_str());
    return;
  }
  StoredHeader h;
  if (!read_stored_header(fd, &h)) {
    con_printf("\r\nCan't read %s\r\n", path.c_str());
    close(fd);
    return;
  }
  const std::uint16_t attrs = attributes(h);
  if (attrs & kAttrSent) {
    close(fd);
    return;
  }
  if (attrs & kAttrRequest) {
    request_files(pk, fd, path, h, to);
    return;
  }
  const char flavour = message_flavour(pk.flavour, attrs);
  if (flavour != pk.flavour || !packet_is_open(pk.state.packet)) {
    pk.flavour = flavour;
    open_packet(pk.state, flavour, to, true);
  }
  if (write_packed_message(pk, h, fd, to)) finish_stored_message(fd, path, h);
  close(fd);
}

}  // namespace

char message_flavour(char current, std::uint16_t attributes) {
  const bool crash = attributes & kAttrCrash;
  const bool hold = attributes & kAttrHoldForPickup;
  if ((current == kFlavourNormal && !crash && !hold) || (current == kFlavourCrash && crash) ||
      (current == kFlavourHold && hold)) {
    return current;
  }
  return hold ? kFlavourHold : crash ? kFlavourCrash : kFlavourNormal;
}

CopyResult copy_message_text(int message_fd, PacketFile& packet, std::uint8_t* buffer) {
  off_t at = static_cast<off_t>(kStoredHeaderSize);
  for (;;) {
    ssize_t n = pread(message_fd, buffer, kCopyBlockSize, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CopyResult::read_failed;
    }
    if (n == 0) break;
    at += n;
    // The text ends at its first NUL, which is written with it.
    const void* nul = std::memchr(buffer, 0, static_cast<std::size_t>(n));
    std::size_t take = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - buffer) + 1
                           : static_cast<std::size_t>(n);
    if (!append_bytes(packet, buffer, take)) return CopyResult::write_failed;
    if (nul) return CopyResult::ok;
  }
  buffer[0] = 0;
  return append_bytes(packet, buffer, 1) ? CopyResult::ok : CopyResult::write_failed;
}

void pack_messages(ZarvState& state) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyBlockSize + 1]);
  if (!buffer) {
    con_write("MEM");
    return;
  }
  for (const Destination& d : state.work.destinations) {
    Packing pk{state, buffer.get(), kFlavourNormal, {}};
    for (std::int16_t number : d.numbers) pack_message(pk, d.address, number);
    con_write("\r\n");
    close_packet(state);
    close_lists(pk.lists);
  }
}
