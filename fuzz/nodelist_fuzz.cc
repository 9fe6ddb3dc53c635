// NODELIST.BBS, as the compile pass reads it: the input's first byte picks the revision and
// the options (files written or the display, national or overseas only, hubs skipped,
// passwords given), the rest is the nodelist. The pass runs in a directory of its own with a
// password file and a flag file; where the program would end, its exit hook comes back here.
// Written files hold the header entry and one entry per counted node, in both files.
#include <sys/stat.h>

#include <string>

#include "fido/nodelist_record.h"
#include "fuzz/harness.h"
#include "nodecomp/compile.h"
#include "nodecomp/nimbnode_state.h"
#include "nodecomp/passwords.h"
#include "nodecomp/support.h"

namespace {

constexpr char kPasswords[] = "100/1 cowpw\n200/0 =\n100/21 london7\n-1/-1 x\n";
constexpr char kFlags[] =
    "13 0 0 9600 0 Region_13 CM,XA\n100 0 0 9600 0 Dallas CM,V32B\n100 1 0 2400 0 Cowtown 09\n"
    "100 20 0 9600 0 Irving CM#18\n100 21 0 2400 0 Bluebonnet XA\n200 0 0 9600 0 Austin CM\n";

long long size_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::quiet_console();
  const unsigned options = data[0];
  const std::string dir = fuzz::fresh_dir("nodelist");
  fuzz::write_file(dir + "NODELIST.BBS", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzz::write_file(dir + "nodelist.fon", kFlags);
  if (options & 0x20) fuzz::write_file(dir + "NIMBNODE.PWD", kPasswords);

  nimbnode::NimbnodeState state;
  nimbnode::Settings& settings = state.settings;
  settings.revision = (options & 1) ? 6 : 5;
  settings.write_files = options & 2;
  settings.national_only = options & 4;
  settings.overseas_only = options & 8;
  settings.skip_hubs = options & 0x10;
  if (settings.national_only && settings.overseas_only) settings.national_only = settings.overseas_only = false;
  if (settings.overseas_only) {
    settings.index_name = "OVERSEAS.IDX";
    settings.record_name = "OVERSEAS.SYS";
  }
  bool ended = false;
  {
    fuzz::InDirectory in(dir);
    nimbnode::set_fatal_exit(fuzz::throw_program_exit);
    nimbnode::close_on_fatal(&state.streams);
    try {
      state.passwords_read = nimbnode::load_passwords("NIMBNODE.PWD", &state.passwords);
      nimbnode::compile_nodelist(&state);
    } catch (const fuzz::ProgramExit&) {
      ended = true;
    }
    nimbnode::close_on_fatal(nullptr);
    nimbnode::set_fatal_exit(nullptr);
  }
  nimbnode::reset_state(&state);
  if (settings.write_files && !ended) {
    const long long index = size_of(dir + settings.index_name);
    const long long records = size_of(dir + settings.record_name);
    const long long entries = static_cast<std::uint16_t>(state.counters.entries) + 1;
    fuzz::check(index == entries * static_cast<long long>(fido::kIdxEntrySize),
                "the index does not hold one entry per node and the header");
    fuzz::check(records == entries * static_cast<long long>(fido::sys_record_size(settings.revision)),
                "the record file does not hold one record per node and the header");
  }
  return 0;
}
