// Route files: the input is a route control file, carried out with the schedule tag A in a
// node whose holding area has every kind of file (what follows a first NUL byte, which no
// route file holds, is 100/1's normal packet: the one that leave, route and the archive
// commands take along, merge and move), after the recovery of what a stopped run
// left, as a run carries them out. Every command acts on the files as it does in a run (the
// archive commands run the archiver built beside this target). Where the program would end
// the run, its exit hook brings the run back here, ended as the program ends it; the next
// input gets a new node. However the run went, it leaves no temporary file and no busy flag.
#include <memory>
#include <string>

#include "fuzz/harness.h"
#include "fuzz/zarv_node.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/current_packet.h"
#include "mailmgr/merge_records.h"
#include "mailmgr/route_commands.h"
#include "mailmgr/run.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  fuzz::find_programs_beside((*argv)[0]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_console();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  fuzz::NamedFiles holding;
  if (nul != std::string_view::npos) holding.emplace_back("00640001.OUT", std::string(input.substr(nul + 1)));
  const fuzz::ZarvNode node = fuzz::lay_out_zarv_node({}, holding);
  const std::string route = node.root + "ROUTE.CTL";
  fuzz::write_file(route, input.substr(0, nul));
  auto state = std::make_unique<zarv::ZarvState>();
  fuzz::set_up_zarv_state(node, state.get());
  {
    fuzz::InDirectory in(node.root);
    zarv::set_run_exit(fuzz::throw_program_exit);
    try {
      zarv::recover_merges(*state);
      zarv::run_route_file(*state, route, 'A');
      zarv::close_packet(*state);
    } catch (const fuzz::ProgramExit&) {
    }
    zarv::set_run_exit(nullptr);
    zarv::close_packet(*state);
    zarv::release_all(state->busy);
  }
  fuzz::check_zarv_leftovers(node);
  return 0;
}
