// The flag table: loading nodelist.fon, the sort, and the Fibonacci search.
#include "nodecomp/flag_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/console.h"
#include "common/dosfs.h"
#include "fido/nodelist_fon.h"
#include "nodecomp/support.h"
#include "nodecomp/text_input.h"

namespace nimbnode {

namespace {

constexpr char kFlagFile[] = "nodelist.fon";
constexpr std::size_t kFonBufferSize = 20480;
// A line is read in pieces of its characters up to and including the line feed.
constexpr std::size_t kLinePiece = fido::kFonLineMax + 1;

// F(0) through F(24); F(25) = 75025 does not fit in uint16_t, so fib stops at 24.
constexpr std::uint16_t kFib[25] = {0,   1,   1,   2,    3,    5,    8,    13,   21,
                                    34,  55,  89,  144,  233,  377,  610,  987,  1597,
                                    2584, 4181, 6765, 10946, 17711, 28657, 46368};

// Sort order: net, then node, as signed numbers. Negative when a < b.
int compare(std::int16_t net, std::int16_t node, const fido::FlagEntry& e) {
  // The comparison is of signed 16-bit values, so negative nets and nodes come before 0; the sort
  // and the search use this one order.
  if (net != e.net) return net < e.net ? -1 : 1;
  if (node != e.node) return node < e.node ? -1 : 1;
  return 0;
}

}  // namespace

std::uint16_t fib(int k) {
  // The console is flushed first so that the message follows any pending progress output; then the
  // run exits with status 1.
  if (k < 0 || k > 24) {
    con_flush();
    std::fprintf(stderr, "\n%s: %s\n", "fib", "Math function argument error");
    std::exit(1);
  }
  return kFib[k];
}

void load_flag_table(FlagTable* table) {
  std::FILE* file = dos::open_stream(kFlagFile, "r");
  if (file == nullptr) {
    table->available = false;
    warn("find nodelist.fon.  We'll just have to do without it");
    return;
  }
  char* buffer = static_cast<char*>(std::malloc(kFonBufferSize));
  if (buffer == nullptr) fatal("allocate FON buffer");
  TextInput input;
  attach_text_buffer(&input, file, buffer, kFonBufferSize);

  char line[kLinePiece];
  std::size_t length = 0;
  while (read_text_line(&input, line, sizeof line, &length) == LineRead::line) {
    // Once the table is full, the remaining lines are not read. Reading also stops at the first
    // read that does not return a line.
    if (table->count == kFlagTableSize) break;
    fido::FlagEntry entry = fido::parse_flag_line(std::string_view(line, length));
    // A node-0 line shows its net as progress, rewritten on one console line.
    if (entry.node == 0) con_printf("Loading nodelist.fon %5d\r", entry.net);
    table->entries[table->count++] = entry;
  }
  std::fclose(file);
  std::free(buffer);

  con_write("Sorting nodelist.fon entries...\r");
  sort_flag_table(table);
  // The spaces cover the sorting message and clear the progress line.
  con_write("                                \r");
}

void sort_flag_table(FlagTable* table) {
  // Only the first count entries are sorted. std::sort is not stable, so entries with the same
  // address end in no set order.
  std::sort(table->entries.begin(), table->entries.begin() + static_cast<std::ptrdiff_t>(table->count),
            [](const fido::FlagEntry& a, const fido::FlagEntry& b) { return compare(a.net, a.node, b) < 0; });
}

int find_flag_entry(const fido::FlagEntry* e, std::size_t count, std::int16_t net, std::int16_t node) {
  if (count == 0) return -1;
  const int n = static_cast<int>(count);
  // Keys outside the first and last entries are rejected, and matches at either end are returned,
  // before the probe loop; this check fully answers a table of one entry.
  if (compare(net, node, e[0]) < 0) return -1;
  if (compare(net, node, e[n - 1]) > 0) return -1;
  if (compare(net, node, e[0]) == 0) return 0;
  if (compare(net, node, e[n - 1]) == 0) return n - 1;

  // k ends as the smallest value with F(k+1) > n, so the first probe, e[F(k)-1], is in range. m is
  // how far F(k+1) overshoots n+1 and is taken off on the first move up. Example, n = 5: k = 5, i
  // = 5, p = 3, q = 2, m = 2.
  int k = 0;
  while (k < 24 && fib(k + 1) <= n) ++k;
  int i = fib(k);
  int p = fib(k - 1);
  int q = fib(k - 2);
  const int m = fib(k + 1) - (n + 1);
  bool first = true;
  for (;;) {
    // i is 1-based. A lower key steps down by q and moves (p, q) one Fibonacci step back; a higher
    // key steps up by q. The search fails when q reaches 0 or p reaches 1.
    int c = compare(net, node, e[i - 1]);
    if (c == 0) return i - 1;
    if (c < 0) {
      if (q == 0) return -1;
      i -= q;
      int old_p = p;
      p = q;
      q = old_p - q;
    } else {
      if (first) i -= m;
      if (p == 1) return -1;
      i += q;
      p -= q;
      q -= p;
    }
    first = false;
  }
}

int find_flag_entry(const FlagTable& table, std::int16_t net, std::int16_t node) {
  return find_flag_entry(table.entries.data(), table.count, net, node);
}

std::uint16_t flag_word(const FlagTable& table, int index) {
  // A failed search's -1 can be passed straight in and gives no flags.
  if (index < 0 || static_cast<std::size_t>(index) >= table.count) return 0;
  return table.entries[static_cast<std::size_t>(index)].flags;
}

}  // namespace nimbnode
