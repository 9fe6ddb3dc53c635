// The message scan: selects the outbound stored messages and builds the work list.
#include "mailmgr/message_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/message_kludges.h"
#include "fido/outbound_rules.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"
#include "mailmgr/outbounds.h"
#include "mailmgr/packing_commit.h"

namespace zarv {
namespace {

using fido::StoredHeader;

constexpr int kLargestMessageNumber = 32767;
// Messages read by the scan are closed this many at a time.
constexpr std::size_t kCloseBatch = 128;

// Where the scan reads the next message: in place in the last block when a whole read fits
// there, so that a message kept needs no copy; otherwise into the buffer.
std::uint8_t* read_place(ScannedMessages& scanned, std::vector<std::uint8_t>& buffer) {
  if (!scanned.blocks.empty() && kKeptBlockSize - scanned.block_used >= kScanReadSize) {
    return scanned.blocks.back().get() + scanned.block_used;
  }
  return buffer.data();
}

// Room for bytes to keep in the blocks, or nullptr when the budget has none left.
std::uint8_t* room_for(ScannedMessages& scanned, std::size_t size) {
  if (scanned.blocks.empty() || scanned.block_used + size > kKeptBlockSize) {
    if ((scanned.blocks.size() + 1) * kKeptBlockSize > kKeptBytesBudget) return nullptr;
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kKeptBlockSize]);
    if (!block) return nullptr;
    scanned.blocks.push_back(std::move(block));
    scanned.block_used = 0;
  }
  std::uint8_t* at = scanned.blocks.back().get() + scanned.block_used;
  scanned.block_used += size;
  return at;
}

// Keeps what the scan read of an outbound message for packing: its bytes while the budget
// allows, otherwise its length where the read took the whole file. Only a message file that
// packing opens under its number keeps anything, and a number that goes into the work list
// twice keeps nothing (packing reads its file each time, as it is then).
void keep(ScannedMessages& scanned, int number, const std::string& name, std::uint8_t* bytes, std::size_t got,
          std::size_t text_size, int fd, bool writable) {
  ScannedMessage& m = scanned.by_number[static_cast<std::size_t>(number)];
  if (++m.listed > 1) {
    m = ScannedMessage{};
    m.listed = 2;
    return;
  }
  const std::string own_name = fido::message_name("", number);
  if (!ascii::same_letters(name, own_name)) return;
  m.spelled = name == own_name;
  const bool whole = got < kScanReadSize;
  if (whole) m.length = static_cast<std::int32_t>(got);
  const std::size_t size = fido::kStoredHeaderSize + text_size;
  // A text without its NUL in the part read may go on past it.
  if (!whole && size == got) return;
  std::uint8_t* at = nullptr;
  if (!scanned.blocks.empty() && bytes == scanned.blocks.back().get() + scanned.block_used) {
    // Read in place: taking it is enough.
    at = bytes;
    scanned.block_used += size;
  } else {
    at = room_for(scanned, size);
    if (!at) return;
    std::memcpy(at, bytes, size);
  }
  m.bytes = at;
  m.kept = static_cast<std::uint32_t>(size);
  if (writable) m.identity = identity_of(fd);
}

// Opens a message for reading, for writing too where it can be (its mark will be written);
// *writable says which.
int open_message(const std::string& path, bool* writable) {
  int fd = dos::open_as_spelled(path, O_RDWR);
  *writable = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = dos::open_as_spelled(path, O_RDONLY);
  return fd;
}

}  // namespace

bool scan_messages(ZarvState& state) {
  const std::string& path = state.settings.message_path;
  const std::vector<std::string> names = dos::find_files(fido::all_messages_pattern(path));
  if (names.empty()) {
    // A message path that is not there is a mistake in the settings, not an empty one.
    struct stat st;
    std::string why;
    if (::stat(dos::resolve(path.empty() ? "." : path).c_str(), &st) != 0) {
      why = errno == ENOENT || errno == ENOTDIR ? "it does not exist" : std::strerror(errno);
    } else if (!S_ISDIR(st.st_mode)) {
      why = "it is no directory";
    }
    if (!why.empty()) {
      con_printf("No message path %s: %s\r\n", path.c_str(), why.c_str());
      carried_on(state);
    } else {
      con_printf("No messages (%s)", path.c_str());
    }
    return false;
  }
  con_write("\r\nScanning...\r\n");

  ScannedMessages& scanned = state.scanned;
  scanned = ScannedMessages{};
  scanned.path = dos::resolve(path);
  scanned.by_number.resize(kLargestMessageNumber + 1);
  std::vector<std::uint8_t> buffer(kScanReadSize);
  // Messages read are closed a batch at a time.
  std::vector<int> done;
  // Destinations in the order their first message was met; the index finds them fast.
  DestinationList met;
  std::map<std::array<std::int16_t, 4>, std::size_t> index;
  for (const std::string& name : names) {
    int number = message_number(name);
    if (number <= 0) continue;
    const std::string file = path + name;
    // The name is as the search found it on disk.
    bool writable = false;
    int fd = open_message(scanned.path + name, &writable);
    std::uint8_t* const bytes = read_place(scanned, buffer);
    const std::int64_t got = fd >= 0 ? io::read_start(fd, bytes, kScanReadSize) : -1;
    if (fd >= 0) done.push_back(fd);
    if (done.size() == kCloseBatch) io::close_descriptors(done);
    StoredHeader h;
    std::size_t text_size = 0;
    if (got < 0 || !fido::split_stored_message(bytes, static_cast<std::size_t>(got), &h, &text_size)) {
      con_printf("Can't read %s\r\n", file.c_str());
      carried_on(state);  // the message stays where it is, never packed: the run says so
      continue;
    }
    // The kludge lines stand at the text's start, within what the scan reads of it.
    fido::MessageKludges kludges;
    if (zones_known(state)) {
      kludges = fido::read_kludges(std::string_view(
          reinterpret_cast<const char*>(bytes) + fido::kStoredHeaderSize, text_size));
    }
    const fido::MessageVerdict verdict =
        fido::message_verdict(state.params, state.settings.forward, h, kludges, state.node.zone);
    if (verdict.verdict != fido::OutboundVerdict::selected) continue;
    const fido::NodeAddress to = verdict.packet_node;
    auto [at, fresh] = index.try_emplace({to.zone, to.net, to.node, to.point}, met.destinations.size());
    if (fresh) met.destinations.push_back(Destination{to, {}});
    met.destinations[at->second].numbers.push_back(static_cast<std::int16_t>(number));
    keep(scanned, number, name, bytes, static_cast<std::size_t>(got), text_size, fd, writable);
  }
  io::close_descriptors(done);
  // Each destination's numbers ascending, the newest destination first.
  for (Destination& d : met.destinations) std::sort(d.numbers.begin(), d.numbers.end());
  state.work.destinations.assign(std::make_move_iterator(met.destinations.rbegin()),
                                 std::make_move_iterator(met.destinations.rend()));
  return true;
}

}  // namespace zarv
