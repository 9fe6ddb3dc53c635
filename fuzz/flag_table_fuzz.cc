// The flag file nodelist.fon: loaded from the current directory, sorted and searched. The
// search finds exactly the addresses the table holds (as a look at every entry does).
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "fido/nodelist_fon.h"
#include "fuzz/harness.h"
#include "nodecomp/flag_table.h"

namespace {

using Listed = std::set<std::pair<std::int16_t, std::int16_t>>;

// Checks one lookup against the set of addresses the table holds. A held address must come back as
// an in-range index whose entry has that net and node; with duplicates, any one of them will do.
// Any other address must give -1.
void search(const nimbnode::FlagTable& table, const Listed& listed, std::int16_t net, std::int16_t node) {
  const int found = nimbnode::find_flag_entry(table, net, node);
  if (listed.count({net, node}) != 0) {
    fuzz::check(found >= 0 && static_cast<std::size_t>(found) < table.count &&
                    table.entries[static_cast<std::size_t>(found)].net == net &&
                    table.entries[static_cast<std::size_t>(found)].node == node,
                "a listed address is not found: " + std::to_string(net) + "/" + std::to_string(node));
  } else {
    fuzz::check(found == -1, "an address not listed is found");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_console();
  // Being static, the directory is made once per process, and each input overwrites nodelist.fon
  // in it.
  static const std::string dir = fuzz::fresh_dir("flags");
  fuzz::write_file(dir + "nodelist.fon", std::string_view(reinterpret_cast<const char*>(data), size));
  auto table = std::make_unique<nimbnode::FlagTable>();
  {
    // load_flag_table reads nodelist.fon from the current directory, so the scope enters dir, and
    // the destructor returns to the previous directory before the checks.
    fuzz::InDirectory in(dir);
    nimbnode::load_flag_table(table.get());
  }
  // Any input, even empty or unreadable, must leave the table available with its count within the
  // capacity.
  fuzz::check(table->available && table->count <= nimbnode::kFlagTableSize, "the flag table is not loaded");
  // Sorted by net, then by node; equal neighbours pass, so the table may keep duplicate addresses.
  for (std::size_t k = 1; k < table->count; ++k) {
    const fido::FlagEntry& a = table->entries[k - 1];
    const fido::FlagEntry& b = table->entries[k];
    fuzz::check(a.net < b.net || (a.net == b.net && a.node <= b.node), "the flag table is not sorted");
  }
  Listed listed;
  for (std::size_t k = 0; k < table->count; ++k) listed.insert({table->entries[k].net, table->entries[k].node});
  for (std::size_t k = 0; k < table->count; ++k) {
    const fido::FlagEntry e = table->entries[k];
    search(*table, listed, e.net, e.node);
    // The neighbours of each entry probe where a search could stop one short or one past. The
    // casts bring values back into int16_t range, so a node of 32767 plus 1 becomes -32768.
    search(*table, listed, e.net, static_cast<std::int16_t>(e.node + 1));
    search(*table, listed, e.net, static_cast<std::int16_t>(e.node - 1));
    search(*table, listed, static_cast<std::int16_t>(e.net + 1), e.node);
  }
  // Fixed probes at zero and at both int16_t extremes run even when the table is empty.
  search(*table, listed, 0, 0);
  search(*table, listed, -32768, -32768);
  search(*table, listed, 32767, 32767);
  return 0;
}
