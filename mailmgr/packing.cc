// Message packing: the work list's stored messages become packed messages in the packets
// of their destinations; attaches and requests go to the destinations' lists.
//
// A destination's messages are packed a batch at a time: each message is opened (and read,
// where the scan did not keep its bytes) in number order, its flavour found as the console
// shows it, and its packed form waits in memory; then each of the destination's packets gets
// its waiting messages with one gathered write, and only then are the stored messages marked
// Sent or deleted. A packet is opened once for all of its destination's messages.
//
// Nothing is lost: a stored message is marked only once its whole packed message is in a
// packet that ends with its end marker. Where a batch's write fails, its messages are written
// one at a time, so that only a message that cannot be written stays behind (in the message
// path, the packet as it was). A message whose mark cannot be written goes out of its packet
// again.
#include "mailmgr/packing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/date_text.h"
#include "fido/holding_names.h"
#include "fido/packet.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/claims.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/file_attach.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/packing_commit.h"
#include "mailmgr/run_log.h"
#include "mailmgr/text_ends.h"

namespace zarv {
namespace {

using fido::attributes;
using fido::NodeAddress;
using fido::PacketFile;
using fido::StoredHeader;

// Messages of a batch open at once: the run's descriptors stay far below 256.
constexpr std::size_t kBatchMessages = 200;
// Bytes read while packing that a batch holds; past them the batch is written.
constexpr std::size_t kBatchBytes = 4 * 1024 * 1024;
// How much longer than the quiet window a run waits in all for messages still being written.
constexpr std::int64_t kQuietWaitMoreNs = 1000000000;
// A text longer than this is not held in memory: it is copied from its file in blocks.
constexpr std::int64_t kLongestHeldText = 1024 * 1024;

// The packets of a destination, by flavour.
constexpr std::array<char, 3> kFlavours = {fido::kFlavourNormal, fido::kFlavourCrash, fido::kFlavourHold};

std::size_t slot_of(char flavour) {
  for (std::size_t k = 0; k < kFlavours.size(); ++k) {
    if (kFlavours[k] == flavour) return k;
  }
  return 0;
}

// A message of the batch: open for its mark, and its packed form waiting for its packet.
struct BatchMessage {
  std::int16_t number = 0;
  int fd = -1;
  std::string path;
  StoredHeader header;
  bool date_changed = false;             // the date was converted: the whole header is written back
  char flavour = 0;
  bool attach = false;
  std::string head;                      // the fixed part and the header texts, packed
  const std::uint8_t* text = nullptr;    // the text up to its NUL
  std::size_t text_size = 0;
  const std::string* end = nullptr;      // what follows the text: a Via line, the NUL (held texts)
  std::unique_ptr<std::uint8_t[]> read;  // the bytes read while packing (kept bytes stay in the scan's store)
  std::size_t read_size = 0;
  bool streamed = false;                 // the text is copied from the file when written
  std::int64_t offset = -1;              // where it starts in its packet once written; -1: not in one
  std::int64_t end_offset = -1;          // where it ends there
  int failure = 0;                       // errno of an open that failed; -1: a read that failed
  bool changing = false;                 // its file changed within the quiet window: still being written
  io::FileIdentity identity;             // as read
  bool packed_before = false;            // its file was packed under another number of the list
};

// What packing keeps while it works through one destination.
struct Batch {
  ZarvState& state;
  NodeAddress to;
  std::vector<BatchMessage> messages{};  // in number order
  std::array<NodePacket, kFlavours.size()> packets{};
  std::array<std::vector<std::size_t>, kFlavours.size()> waiting{};  // messages not yet written, by packet
  std::size_t read_bytes = 0;
  char flavour = fido::kFlavourNormal;  // the flavour shown last
  bool shown = false;                   // a packet was shown for the destination
  DestinationLists lists{};
  TextEnds ends{};                      // what follows the batch's texts
  std::vector<std::uint8_t> block{};    // the copy buffer of long texts
  // Descriptors done with, closed together: after a batch, or with the packets' at the end.
  std::vector<int> done{};
  // The files packed so far, and whether each goes after packing: a number met again (12.MSG
  // and 012.MSG) finds its file as its mark will leave it, Sent or gone.
  std::map<std::string, bool> packed{};
};

const char* flavour_note(char flavour) {
  return flavour == fido::kFlavourCrash ? " (crash)" : flavour == fido::kFlavourHold ? " (hold)" : "";
}

// The log's line for a message that went.
void note_packed(const std::string& path, NodeAddress to, const char* how) {
  if (log_open()) log_note("Packed " + path + " for " + fido::address_text(to) + how);
}

// The progress text of a message: "\r%-4d ".
void show_number(std::int16_t number) {
  constexpr std::size_t kWidth = 4;
  char text[16] = {'\r'};
  const auto end = std::to_chars(text + 1, text + sizeof text - kWidth, number).ptr;
  std::size_t size = static_cast<std::size_t>(end - text);
  while (size < kWidth + 1) text[size++] = ' ';
  text[size++] = ' ';
  con_write(std::string_view(text, size));
}

// A packed stored message waits for its mark until its packet is in place: it will be deleted
// when it is meant to go, otherwise marked Sent (the whole header written back where its date
// was converted).
void wait_for_mark(Batch& b, const BatchMessage& m, const std::string& packet) {
  PendingMark mark;
  mark.path = m.path;
  // Where the scan found the number's own name on disk, the commit opens it as spelled there
  // without looking the name up again.
  if (b.state.scanned.by_number[static_cast<std::size_t>(m.number)].spelled) mark.spelled_number = m.number;
  mark.identity = m.identity;
  mark.start = m.offset;
  mark.end = m.end_offset;
  mark.goes = fido::goes_after_packing(attributes(m.header));
  mark.attributes = attributes(m.header);
  if (m.date_changed) {
    mark.whole_header = static_cast<std::int32_t>(b.state.commit.whole_headers.size());
    b.state.commit.whole_headers.push_back(m.header);
  }
  mark.packet = packet;
  b.packed[m.path] = mark.goes;
  b.state.commit.marks.push_back(std::move(mark));
}

// A file request: request-list lines, then the stored message goes.
void request_files(Batch& b, BatchMessage& m) {
  if (write_request_lines(b.state, b.lists, fido::subject(m.header), b.to)) {
    wait_for_mark(b, m, std::string());
    con_printf(" ... To: %s (REQ)", shown_address(b.state, b.to).c_str());
    note_packed(m.path, b.to, " (file request)");
  } else {
    carried_on(b.state);
  }
}

// Gets the message's header and text: the bytes the scan kept, or the file read whole with
// one call (a text too long to hold is left in the file, to be copied when written).
bool read_message(Batch& b, BatchMessage& m) {
  const ScannedMessage& scanned = b.state.scanned.by_number[static_cast<std::size_t>(m.number)];
  if (scanned.bytes) {
    // Kept are the header and the text without its NUL.
    std::memcpy(m.header.raw.data(), scanned.bytes, fido::kStoredHeaderSize);
    m.text = scanned.bytes + fido::kStoredHeaderSize;
    m.text_size = scanned.kept - fido::kStoredHeaderSize;
    return true;
  }
  std::int64_t length = scanned.length >= 0 ? scanned.length : io::file_length(m.fd);
  if (length < 0) return false;
  if (length - static_cast<std::int64_t>(fido::kStoredHeaderSize) > kLongestHeldText) {
    m.streamed = true;
    return fido::read_stored_header(m.fd, &m.header) == fido::HeaderRead::ok;
  }
  // One byte more than the length expected shows a file that grew since.
  std::size_t capacity = static_cast<std::size_t>(length) + 1;
  for (;;) {
    m.read.reset(new (std::nothrow) std::uint8_t[capacity]);
    if (!m.read) return false;
    const std::int64_t got = m.read_size == 0 ? io::read_start(m.fd, m.read.get(), capacity)
                                              : io::read_at(m.fd, m.read.get(), capacity, 0);
    if (got < 0) return false;
    m.read_size = static_cast<std::size_t>(got);
    if (m.read_size < capacity) break;
    capacity *= 2;
  }
  b.read_bytes += m.read_size;
  if (!fido::split_stored_message(m.read.get(), m.read_size, &m.header, &m.text_size)) return false;
  m.text = m.read.get() + fido::kStoredHeaderSize;
  return true;
}

// The parts of a held message's packed form: head, text, its end (a Via line, one NUL).
void add_parts(std::vector<struct iovec>& parts, const BatchMessage& m) {
  parts.push_back({const_cast<char*>(m.head.data()), m.head.size()});
  parts.push_back({const_cast<std::uint8_t*>(m.text), m.text_size});
  parts.push_back({const_cast<char*>(m.end->data()), m.end->size()});
}

// Appends one message as a message alone is appended: fixed part, texts and text one after
// the other, then the end marker. A failure is reported with the part that failed; the packet
// and the attach list are then as they were.
void append_one(Batch& b, BatchMessage& m) {
  PacketFile& packet = b.packets[slot_of(m.flavour)].file;
  const std::int64_t at = packet.marker;
  const char* failed = nullptr;
  if (!fido::append_bytes(packet, m.head.data(), fido::kPackedFixedSize)) {
    failed = "\n\rError writing header";
  } else if (!fido::append_bytes(packet, m.head.data() + fido::kPackedFixedSize, m.head.size() - fido::kPackedFixedSize)) {
    failed = "\n\rError writing header texts";
  } else {
    CopyResult copied = CopyResult::ok;
    if (m.streamed) {
      if (b.block.empty()) b.block.resize(kCopyBlockSize + 1);
      copied = copy_message_text(m.fd, packet, b.block.data(), b.ends);
    } else if (!fido::append_bytes(packet, m.text, m.text_size) ||
               !fido::append_bytes(packet, m.end->data(), m.end->size())) {
      copied = CopyResult::write_failed;
    }
    switch (copied) {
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
  if (!failed) {
    m.offset = at;
    m.end_offset = packet.marker;
    return;
  }
  error_line(failed);
  carried_on(b.state);
  fido::abandon_append(packet);
  if (m.attach) undo_attach_lines(b.lists);
}

// Writes a packet's waiting messages: each run of held messages with one gathered write,
// a long text's message alone. A run whose write fails is written one message at a time.
// False (errno set) when a new packet cannot even be begun.
bool write_waiting(Batch& b, std::size_t slot) {
  NodePacket& packet = b.packets[slot];
  std::vector<std::size_t>& waiting = b.waiting[slot];
  std::vector<struct iovec> parts;
  for (std::size_t i = 0; i < waiting.size();) {
    if (b.messages[waiting[i]].streamed) {
      if (!start_node_packet(packet)) return false;
      append_one(b, b.messages[waiting[i++]]);
      continue;
    }
    std::size_t j = i;
    parts.clear();
    while (j < waiting.size() && !b.messages[waiting[j]].streamed) add_parts(parts, b.messages[waiting[j++]]);
    std::int64_t at = packet.started ? packet.file.marker : static_cast<std::int64_t>(fido::kPacketHeaderSize);
    if (write_node_messages(packet, parts.data(), parts.size())) {
      for (std::size_t k = i; k < j; ++k) {
        BatchMessage& m = b.messages[waiting[k]];
        m.offset = at;
        at += static_cast<std::int64_t>(m.head.size() + m.text_size + m.end->size());
        m.end_offset = at;
      }
    } else {
      // Message by message, so that each failure is told and only what fails stays behind.
      if (!start_node_packet(packet)) return false;
      for (std::size_t k = i; k < j; ++k) append_one(b, b.messages[waiting[k]]);
    }
    i = j;
  }
  waiting.clear();
  return true;
}

// Forgets what the scan kept of a message: a number met again is read from its file.
void forget_scanned(ZarvState& state, std::int16_t number) {
  state.scanned.by_number[static_cast<std::size_t>(number)] = ScannedMessage{};
}

// Ends the batch: every packet gets its waiting messages, then the stored messages in them
// wait for their marks (in number order) and are closed. A packet that cannot be written ends
// the run once the rest is done.
void finish_batch(Batch& b) {
  std::string failed_path;
  int failed_errno = 0;
  for (std::size_t slot = 0; slot < kFlavours.size(); ++slot) {
    if (b.waiting[slot].empty() || write_waiting(b, slot)) continue;
    for (BatchMessage& m : b.messages) {
      if (slot_of(m.flavour) == slot) m.offset = -1;
    }
    failed_errno = errno;
    failed_path = b.packets[slot].file.path;
    b.waiting[slot].clear();
  }
  for (BatchMessage& m : b.messages) {
    if (m.offset < 0) continue;
    wait_for_mark(b, m, b.packets[slot_of(m.flavour)].temporary);
    note_packed(m.path, b.to, flavour_note(m.flavour));
  }
  for (BatchMessage& m : b.messages) {
    if (m.fd >= 0) b.done.push_back(m.fd);
    forget_scanned(b.state, m.number);
  }
  b.messages.clear();
  b.read_bytes = 0;
  if (!failed_path.empty()) {
    for (NodePacket& packet : b.packets) hand_to_commit(packet, b.state.commit);
    errno = failed_errno;
    cannot_make(b.state, failed_path);
  }
}

// A packet that cannot be opened or written ends the run once the batch so far is done.
[[noreturn]] void end_with_batch(Batch& b, const std::string& path) {
  const int saved = errno;
  finish_batch(b);
  for (NodePacket& each : b.packets) hand_to_commit(each, b.state.commit);
  errno = saved;
  cannot_make(b.state, path);
}

// Shows the packet of the message's flavour and opens it the first time it is used. A packet
// that cannot be opened ends the run once the batch so far is done.
void use_packet(Batch& b, char flavour) {
  show_packet(b.state, flavour, b.to);
  NodePacket& packet = b.packets[slot_of(flavour)];
  if (packet.file.fd >= 0) {
    con_write(" (append)");
    return;
  }
  switch (open_node_packet(b.state, packet, flavour, b.to, PacketCopy::in_copy)) {
    case PacketOpened::continued:
      con_write(" (append)");
      return;
    case PacketOpened::created:
      return;
    case PacketOpened::failed:
      break;
  }
  end_with_batch(b, std::string(packet.file.path));
}

// A file attach: its packet written so far, its attach-list lines, then the message alone,
// so that a message that cannot be written takes its lines back.
void pack_attach(Batch& b, BatchMessage& m) {
  const std::size_t slot = slot_of(m.flavour);
  NodePacket& packet = b.packets[slot];
  if (!write_waiting(b, slot) || !start_node_packet(packet)) end_with_batch(b, std::string(packet.file.path));
  std::string subject_to_send;
  if (!attach_files(b.state, b.lists, fido::subject(m.header), b.flavour, b.to, &subject_to_send)) {
    // The attach list could not be opened or written (reported): the message stays unsent.
    carried_on(b.state);
    return;
  }
  m.head = fido::packed_head(m.header, subject_to_send);
  append_one(b, m);
}

// Opens the message's file for reading and writing; false (the failure noted) when it could
// not.
bool open_for_packing(Batch& b, BatchMessage& m) {
  const ScannedMessages& scanned = b.state.scanned;
  m.fd = scanned.by_number[static_cast<std::size_t>(m.number)].spelled
             ? dos::open_as_spelled(fido::message_name(scanned.path, m.number), O_RDWR)
             : dos::open_file(m.path, O_RDWR);
  if (m.fd < 0) m.failure = errno;
  return m.fd >= 0;
}

// Waits, within what the run may wait in all, for a message whose file changed within the
// quiet window to be still for the whole window, and reads it again; it stays changing when
// the wait would be too long or it changed again.
void wait_until_quiet(Batch& b, BatchMessage& m) {
  ZarvState& state = b.state;
  const std::int64_t window = quiet_window_ns();
  const std::int64_t wait = m.identity.changed_ns + window - now_ns();
  if (wait > state.quiet_wait_left_ns) return;
  if (wait > 0) {
    struct timespec pause = {static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    state.quiet_wait_left_ns -= wait;
  }
  forget_scanned(state, m.number);
  b.read_bytes -= std::min(b.read_bytes, m.read_size);
  m.read.reset();
  m.read_size = 0;
  m.streamed = false;
  if (!read_message(b, m)) {
    m.failure = -1;
    return;
  }
  m.identity = identity_of(m.fd);
  m.changing = m.identity.changed_ns > now_ns() - window;
}

// Opens the batch's messages (and reads those whose bytes the scan did not keep), from the
// number at `from` on, before anything else is opened, so that their descriptors lie together
// and close together. The batch stops before a number met twice (names such as 12.MSG and
// 012.MSG): the first is marked before the second is looked at, which then finds it Sent or
// gone. Returns where the next batch starts.
std::size_t open_batch(Batch& b, const std::vector<std::int16_t>& numbers, std::size_t from) {
  std::size_t next = from;
  for (; next < numbers.size(); ++next) {
    if (next > from && numbers[next] == numbers[next - 1]) break;
    if (b.messages.size() == kBatchMessages || b.read_bytes > kBatchBytes) break;
    BatchMessage& m = b.messages.emplace_back();
    m.number = numbers[next];
    m.path = fido::message_name(b.state.settings.message_path, m.number);
    if (const auto before = b.packed.find(m.path); before != b.packed.end()) {
      m.packed_before = !before->second;
      m.failure = before->second ? ENOENT : 0;
      continue;
    }
    const ScannedMessage& scanned = b.state.scanned.by_number[static_cast<std::size_t>(m.number)];
    if (scanned.bytes && scanned.identity.inode != 0) {
      // The scan kept its bytes and took its identity with the file open for writing: it is
      // packed from them without a second open.
      m.identity = scanned.identity;
      read_message(b, m);
    } else if (!open_for_packing(b, m)) {
      continue;
    } else if (!read_message(b, m)) {
      m.failure = -1;
      continue;
    } else {
      m.identity = identity_of(m.fd);
    }
    m.changing = m.identity.changed_ns > b.state.quiet_since_ns;
    if (m.changing && (m.fd >= 0 || open_for_packing(b, m))) wait_until_quiet(b, m);
  }
  return next;
}

// Packs one opened message in its turn: the console shows it, and it waits for its packet (an
// attach is written at once). A message that is not packed (it could not be opened or read,
// it was sent, it is a request) is done with here.
void pack_message(Batch& b, std::size_t index) {
  BatchMessage& m = b.messages[index];
  show_number(m.number);
  if (m.failure > 0) {
    con_write("\r\nCan't open ");
    errno = m.failure;
    error_line(m.path.c_str());
    carried_on(b.state);
    return;
  }
  if (m.failure < 0) {
    con_printf("\r\nCan't read %s\r\n", m.path.c_str());
    carried_on(b.state);
    return;
  }
  if (m.packed_before) return;
  if (m.changing) {
    // The host may still be writing it: never a part of a message is packed.
    con_printf("\r\n%s is still being written: left for the next run\r\n", m.path.c_str());
    if (log_open()) log_note(m.path + " is still being written: left for the next run");
    return;
  }
  const std::uint16_t attrs = attributes(m.header);
  if (attrs & fido::kAttrSent) return;
  // In a packet since a stopped run, its mark not yet written: it does not go twice.
  if (b.state.packed_unmarked.count(m.path) != 0) return;
  if (fido::is_file_request(attrs)) {
    request_files(b, m);
    return;
  }
  const char flavour = message_flavour(b.flavour, attrs);
  if (flavour != b.flavour || !b.shown) {
    b.flavour = flavour;
    b.shown = true;
    use_packet(b, flavour);
  }
  m.flavour = flavour;
  if (b.state.settings.convert_dates) m.date_changed = fido::convert_date(fido::date_field(m.header));
  m.attach = fido::is_file_attach(b.state.params, m.header);
  if (!m.streamed) m.end = &text_end(b.ends, m.text, m.text_size);
  if (m.attach) {
    pack_attach(b, m);
  } else {
    m.head = fido::packed_head(m.header, fido::subject_field(m.header));
    b.waiting[slot_of(flavour)].push_back(index);
  }
}

void pack_destination(ZarvState& state, const Destination& d) {
  Batch b{.state = state, .to = d.address};
  for (std::size_t next = 0; next < d.numbers.size();) {
    // The descriptors of the batch before go first, so that those of the next lie together.
    io::close_descriptors(b.done);
    b.ends = text_ends(state);
    next = open_batch(b, d.numbers, next);
    for (std::size_t k = 0; k < b.messages.size(); ++k) pack_message(b, k);
    finish_batch(b);
  }
  con_write("\r\n");
  for (NodePacket& packet : b.packets) {
    const std::string path = packet.file.path;
    if (!hand_to_commit(packet, state.commit, &b.done)) cannot_make(state, path);
  }
  io::close_descriptors(b.done);
  close_lists(b.lists);
}

}  // namespace

CopyResult copy_message_text(int message_fd, PacketFile& packet, std::uint8_t* buffer, const TextEnds& ends) {
  std::int64_t at = static_cast<std::int64_t>(fido::kStoredHeaderSize);
  // The text's last two bytes, the last one last: its end depends on them.
  std::uint8_t last[2] = {0, 0};
  std::size_t copied = 0;
  for (;;) {
    const std::int64_t n = io::read_at(message_fd, buffer, kCopyBlockSize, at);
    if (n < 0) return CopyResult::read_failed;
    if (n == 0) break;
    at += n;
    // The text ends at its first NUL.
    const void* nul = std::memchr(buffer, 0, static_cast<std::size_t>(n));
    const std::size_t take = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - buffer)
                                 : static_cast<std::size_t>(n);
    if (!fido::append_bytes(packet, buffer, take)) return CopyResult::write_failed;
    for (std::size_t k = take >= 2 ? take - 2 : 0; k < take; ++k) {
      last[0] = last[1];
      last[1] = buffer[k];
    }
    copied += take;
    if (nul) break;
  }
  const std::size_t known = copied < 2 ? copied : 2;
  const std::string& end = text_end(ends, last + 2 - known, known);
  return fido::append_bytes(packet, end.data(), end.size()) ? CopyResult::ok : CopyResult::write_failed;
}

void pack_messages(ZarvState& state) {
  // The current packet of a route file run before is closed first.
  close_packet(state);
  // A message whose file changed within the quiet window is being written still.
  state.quiet_since_ns = now_ns() - quiet_window_ns();
  state.quiet_wait_left_ns = quiet_window_ns() + kQuietWaitMoreNs;
  // The flags of the packed nodes are held until their messages are marked, and a stop
  // leaves them for the next run, which finishes the marks first.
  state.busy.kept_on_stop = 1;
  std::vector<NodeAddress> packed;
  // A mark waits for each message at most: room for them all at once.
  std::size_t listed = 0;
  for (const Destination& d : state.work.destinations) listed += d.numbers.size();
  state.commit.marks.reserve(state.commit.marks.size() + listed);
  for (const Destination& d : state.work.destinations) {
    // The outbound of another zone, or a point directory, is made first: the busy flag lies there.
    const fido::NodePlace place = node_place(state, d.address);
    if (!make_node_directory(state, place)) {
      error_line(("\r\nCan't make " + place.directory).c_str());
      carried_on(state);
      continue;
    }
    // A node whose files the mailer is working on keeps its messages for the next run.
    if (!claim(state, d.address)) continue;
    packed.push_back(d.address);
    pack_destination(state, d);
  }
  // What the scan kept goes before the commit, but for its path: the marks' files lie there.
  std::string scanned_path = std::move(state.scanned.path);
  state.scanned = ScannedMessages{};
  state.scanned.path = std::move(scanned_path);
  commit_packing(state);
  for (const NodeAddress& node : packed) release_node(state.busy, node);
}

}  // namespace zarv
