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
#include "common/file_io.h"
#include "fido/date_text.h"
#include "fido/holding_names.h"
#include "fido/packet.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/file_attach.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/run_log.h"

namespace zarv {
namespace {

using fido::attributes;
using fido::NodeAddress;
using fido::PacketFile;
using fido::StoredHeader;

// What packing keeps while it works through one destination.
struct Packing {
  ZarvState& state;
  std::uint8_t* buffer;
  char flavour = fido::kFlavourNormal;
  DestinationLists lists;
};

// Marks a packed stored message: deleted when it is meant to go, otherwise the Sent bit set
// and the whole header written back. A message that cannot be deleted is marked Sent, so
// that it is not packed again.
void finish_stored_message(ZarvState& state, int fd, const std::string& path, StoredHeader& h) {
  if (fido::goes_after_packing(attributes(h))) {
    if (dos::remove_file(path)) return;
    error_line(("\n\rCan't delete " + path).c_str());
    carried_on(state);
  }
  fido::set_attributes(h, static_cast<std::uint16_t>(attributes(h) | fido::kAttrSent));
  if (!fido::write_stored_header(fd, h)) {
    error_line(("\n\rError marking " + path + " sent").c_str());
    carried_on(state);
  }
}

// The log's line for a message that went.
void note_packed(const std::string& path, NodeAddress to, const char* how) {
  log_note("Packed " + path + " for " + fido::address_text(to) + how);
}

// A file request: request-list lines, then the stored message goes.
void request_files(Packing& pk, int fd, const std::string& path, StoredHeader& h, NodeAddress to) {
  if (write_request_lines(pk.state, pk.lists, fido::subject(h), to)) {
    finish_stored_message(pk.state, fd, path, h);
    con_printf(" ... To: %s (REQ)", shown_address(pk.state, to).c_str());
    note_packed(path, to, " (file request)");
  } else {
    carried_on(pk.state);
  }
  close(fd);
}

// Writes one packed message. False (reported, packet and lists as they were) when it fails.
bool write_packed_message(Packing& pk, StoredHeader& h, int fd, NodeAddress to) {
  PacketFile& packet = pk.state.packet;
  const bool attach = fido::is_file_attach(pk.state.params, h);
  std::string subject_to_send = fido::subject(h);
  if (attach && !attach_files(pk.state, pk.lists, fido::subject(h), pk.flavour, to, &subject_to_send)) {
    // The attach list could not be opened or written (reported): the message stays unsent.
    carried_on(pk.state);
    return false;
  }

  const char* failed = nullptr;
  const fido::PackedFixed fixed = fido::make_packed_fixed(h);
  if (!fido::append_bytes(packet, fixed.data(), fixed.size())) {
    failed = "\n\rError writing header";
  } else {
    if (pk.state.settings.convert_dates) fido::convert_date(fido::date_field(h));
    const std::string texts = fido::packed_text(fido::date_text(h)) + fido::packed_text(fido::to_user(h)) +
                              fido::packed_text(fido::from_user(h)) + fido::packed_text(subject_to_send);
    if (!fido::append_bytes(packet, texts.data(), texts.size())) {
      failed = "\n\rError writing header texts";
    } else {
      switch (copy_message_text(fd, packet, pk.buffer)) {
        case CopyResult::ok:
          if (!fido::commit_append(packet)) failed = "\n\rError writing end marker";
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
  carried_on(pk.state);
  fido::abandon_append(packet);
  if (attach) undo_attach_lines(pk.lists);
  return false;
}

void pack_message(Packing& pk, NodeAddress to, std::int16_t number) {
  con_printf("\r%-4d ", number);
  const std::string path = fido::message_name(pk.state.settings.message_path, number);
  int fd = dos::open_file(path, O_RDWR);
  if (fd < 0) {
    con_write("\r\nCan't open ");
    error_line(path.c_str());
    carried_on(pk.state);
    return;
  }
  StoredHeader h;
  if (fido::read_stored_header(fd, &h) != fido::HeaderRead::ok) {
    con_printf("\r\nCan't read %s\r\n", path.c_str());
    carried_on(pk.state);
    close(fd);
    return;
  }
  const std::uint16_t attrs = attributes(h);
  if (attrs & fido::kAttrSent) {
    close(fd);
    return;
  }
  if (fido::is_file_request(attrs)) {
    request_files(pk, fd, path, h, to);
    return;
  }
  const char flavour = message_flavour(pk.flavour, attrs);
  if (flavour != pk.flavour || !fido::packet_is_open(pk.state.packet)) {
    pk.flavour = flavour;
    open_packet(pk.state, flavour, to, true);
  }
  if (write_packed_message(pk, h, fd, to)) {
    finish_stored_message(pk.state, fd, path, h);
    note_packed(path, to, flavour == fido::kFlavourCrash ? " (crash)" : flavour == fido::kFlavourHold ? " (hold)" : "");
  }
  close(fd);
}

}  // namespace

CopyResult copy_message_text(int message_fd, PacketFile& packet, std::uint8_t* buffer) {
  std::int64_t at = static_cast<std::int64_t>(fido::kStoredHeaderSize);
  for (;;) {
    const std::int64_t n = io::read_at(message_fd, buffer, kCopyBlockSize, at);
    if (n < 0) return CopyResult::read_failed;
    if (n == 0) break;
    at += n;
    // The text ends at its first NUL, which is written with it.
    const void* nul = std::memchr(buffer, 0, static_cast<std::size_t>(n));
    std::size_t take = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - buffer) + 1
                           : static_cast<std::size_t>(n);
    if (!fido::append_bytes(packet, buffer, take)) return CopyResult::write_failed;
    if (nul) return CopyResult::ok;
  }
  buffer[0] = 0;
  return fido::append_bytes(packet, buffer, 1) ? CopyResult::ok : CopyResult::write_failed;
}

void pack_messages(ZarvState& state) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kCopyBlockSize + 1]);
  if (!buffer) {
    con_write("MEM");
    return;
  }
  for (const Destination& d : state.work.destinations) {
    // The outbound of another zone, or a point directory, is made first: the busy flag lies there.
    if (!make_node_directory(state, d.address)) {
      error_line(("\r\nCan't make " + node_directory(state, d.address)).c_str());
      carried_on(state);
      continue;
    }
    // A node whose files the mailer is working on keeps its messages for the next run.
    if (!claim(state, d.address)) continue;
    Packing pk{state, buffer.get(), fido::kFlavourNormal, {}};
    for (std::int16_t number : d.numbers) pack_message(pk, d.address, number);
    con_write("\r\n");
    close_packet(state);
    close_lists(pk.lists);
    release_node(state.busy, d.address);
  }
}

}  // namespace zarv
