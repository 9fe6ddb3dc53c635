// Stored messages: the input is a message file 2.MSG in the message path of a node with a
// holding area of every kind of file, among messages of every kind; the message scan and
// packing run as in a run. Where the program would end the run, its exit hook brings it
// back here. The message either goes (deleted) or stays with its text as it was; a message
// packed ends up in a packet that walks to its end marker.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/dosfs.h"
#include "fido/packet.h"
#include "fido/stored_message.h"
#include "fuzz/harness.h"
#include "fuzz/zarv_node.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/message_scan.h"
#include "mailmgr/packing.h"
#include "mailmgr/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_console();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const fuzz::ZarvNode node = fuzz::lay_out_zarv_node({{"2.MSG", input}});
  auto state = std::make_unique<zarv::ZarvState>();
  fuzz::set_up_zarv_state(node, state.get());
  bool ended = false;
  {
    fuzz::InDirectory in(node.root);
    zarv::set_run_exit(fuzz::throw_program_exit);
    try {
      if (zarv::scan_messages(*state)) zarv::pack_messages(*state);
      zarv::close_packet(*state);
    } catch (const fuzz::ProgramExit&) {
      ended = true;
    }
    zarv::set_run_exit(nullptr);
    zarv::close_packet(*state);
    zarv::release_all(state->busy);
  }
  fuzz::check_zarv_leftovers(node);
  const std::string path = node.messages + "2.MSG";
  if (!dos::exists(path)) return 0;
  const std::string after = fuzz::read_file(path);
  fuzz::check(after.size() == input.size(), "a stored message changed its size");
  if (input.size() >= fido::kStoredHeaderSize) {
    fuzz::check(after.compare(fido::kStoredHeaderSize, std::string::npos, input, fido::kStoredHeaderSize) == 0,
                "a stored message's text changed");
  } else {
    fuzz::check(after == input, "a message shorter than its header changed");
  }
  if (ended) return 0;
  // Every packet that packing wrote to walks to its end marker (the layout's packets that are
  // cut off or no packets are left out).
  for (const std::string& name : dos::find_files(node.holding + "*.?UT")) {
    if (name == "00640007.OUT" || name == "012c0009.OUT" || name == "00640009.CUT" || name == "00640008.OUT") continue;
    const int fd = dos::open_file(node.holding + name, O_RDONLY);
    std::int64_t at = 0;
    fuzz::check(fd >= 0 && fido::walk_packet(fd, &at) == fido::Walk::marker,
                "a packet does not walk to its end marker after packing: " + name);
    ::close(fd);
  }
  return 0;
}
