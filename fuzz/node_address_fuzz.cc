// Node addresses as texts: the address forms "Z:N/M.P" and the node-list entries of route
// files. An address read from a text reads back from its own text form.
#include <string>

#include "fido/node_address.h"
#include "fuzz/harness.h"
#include "mailmgr/node_patterns.h"
#include "mailmgr/route_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fido::NodeAddress address{1, 2, 3, 4};
  if (fido::parse_address(input, &address)) {
    const std::string text = fido::address_text(address);
    fido::NodeAddress again;
    fuzz::check(fido::parse_address(text, &again) && again == address, "an address does not read back: " + text);
    fuzz::check(fido::console_address(address).size() >= 9, "a console address is narrower than its columns");
  } else {
    fuzz::check(address == fido::NodeAddress{1, 2, 3, 4}, "a text that is no address changed the address");
  }
  // The same bytes as a route file's node list: every entry moves on, and names a stem or none.
  zarv::RouteLine line;
  line.list = input;
  line.own = fido::NodeAddress{100, 5};
  line.entry = zarv::NodeSpec{100, 5};
  std::size_t entries = 0;
  while (zarv::entries_left(line)) {
    const std::size_t before = line.pos;
    zarv::next_entry(line);
    fuzz::check(line.pos > before && line.pos <= input.size(), "a node-list entry did not move on");
    const std::string stem = zarv::entry_stem(line.entry, line.own.net);
    fuzz::check(stem.empty() || stem.back() == '.', "an entry's name pattern does not end at the dot");
    ++entries;
  }
  fuzz::check(entries <= input.size(), "more entries than characters");
  return 0;
}
