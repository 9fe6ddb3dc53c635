// The message scan: selects the outbound stored messages and builds the work list.
#include "mailmgr/message_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/message_kludges.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"

namespace zarv {
namespace {

using fido::StoredHeader;

// Kludge lines are looked for in this much of a message's text: they stand at its start.
constexpr std::size_t kKludgeReadSize = 64 * 1024;

// The kludge lines of the message file's text.
fido::MessageKludges file_kludges(int fd) {
  std::string text(kKludgeReadSize, '\0');
  const std::int64_t got = io::read_at(fd, text.data(), text.size(), static_cast<std::int64_t>(fido::kStoredHeaderSize));
  if (got <= 0) return {};
  text.resize(static_cast<std::size_t>(got));
  return fido::read_kludges(text);
}

// True when the message is to leave this system; *to is then the node whose packet takes it.
// Once the own zone is known its full addresses decide.
bool is_outbound(const ZarvState& state, const StoredHeader& h, const fido::MessageKludges* kludges,
                 fido::NodeAddress* to) {
  if (kludges == nullptr) {
    *to = fido::destination(h);
    return fido::outbound_verdict(state.params, state.settings.forward, h) == fido::Outbound::selected;
  }
  *to = fido::packet_destination(state.params, h, *kludges, state.node.zone);
  return fido::outbound_verdict(state.params, state.settings.forward, h, *kludges, state.node.zone) ==
         fido::Outbound::selected;
}

}  // namespace

bool scan_messages(ZarvState& state) {
  const std::string& path = state.settings.message_path;
  const std::vector<std::string> names = dos::find_files(fido::all_messages_pattern(path));
  if (names.empty()) {
    con_printf("No messages (%s)", path.c_str());
    // A message path that is not there is a mistake in the settings, not an empty one.
    if (!dos::is_directory(path.empty() ? "." : path)) carried_on(state);
    return false;
  }
  con_write("\r\nScanning...\r\n");

  // Destinations in the order their first message was met; the index finds them fast.
  DestinationList met;
  std::map<std::array<std::int16_t, 4>, std::size_t> index;
  for (const std::string& name : names) {
    int number = message_number(name);
    if (number <= 0) continue;
    const std::string file = path + name;
    StoredHeader h;
    int fd = dos::open_file(file, O_RDONLY);
    bool read = fd >= 0 && fido::read_stored_header(fd, &h) == fido::HeaderRead::ok;
    fido::MessageKludges kludges;
    if (read && zones_known(state)) kludges = file_kludges(fd);
    if (fd >= 0) close(fd);
    if (!read) {
      con_printf("Can't read %s\r\n", file.c_str());
      carried_on(state);  // the message stays where it is, never packed: the run says so
      continue;
    }
    fido::NodeAddress to;
    if (!is_outbound(state, h, zones_known(state) ? &kludges : nullptr, &to)) continue;
    auto [at, fresh] = index.try_emplace({to.zone, to.net, to.node, to.point}, met.destinations.size());
    if (fresh) met.destinations.push_back(Destination{to, {}});
    auto& numbers = met.destinations[at->second].numbers;
    const auto n = static_cast<std::int16_t>(number);
    numbers.insert(std::lower_bound(numbers.begin(), numbers.end(), n), n);
  }
  // The newest destination comes first.
  state.work.destinations.assign(std::make_move_iterator(met.destinations.rbegin()),
                                 std::make_move_iterator(met.destinations.rend()));
  return true;
}

}  // namespace zarv
