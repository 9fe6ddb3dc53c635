// The compiled nodelist: NODELIST.SYS (or OVERSEAS.SYS) and its NODELIST.IDX, each record as
// the host reads it, whether the two files belong together, and one node found through the
// index as the host finds it (-a).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "common/ascii.h"
#include "common/bytes.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/node_address.h"
#include "fido/nodelist_record.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"
#include "nodedump/views.h"

namespace nodedump {
namespace {

// How many records or index entries each block read covers.
constexpr std::size_t kEntriesPerBlock = 256;
// A signed copy of the entry size, for offset arithmetic in std::int64_t.
const auto kIdxSize = static_cast<std::int64_t>(fido::kIdxEntrySize);

// The record file and the index file of one compiled list, each open or not.
struct Nodelist {
  std::string sys_path, idx_path;
  // −1 means the file could not be opened; the destructor closes only descriptors that are open.
  int sys_fd = -1, idx_fd = -1;
  std::int64_t sys_size = 0, idx_size = 0;
  // Taken from the header record when it has one, otherwise told by the file size (see
  // tell_revision).
  int revision = 0;            // of the record file
  // True only when the record file's header record gave a nonzero revision; the pair checks
  // compare revisions only then.
  bool revision_from_header = false;
  // Stays 0 unless a whole index header entry was read.
  int idx_revision = 0;        // the index's header entry
  std::int64_t record_size = 0;
  // A floor count; bytes left over after the last whole record are reported separately.
  std::int64_t records = 0;    // whole records
  std::int64_t entries = 0;    // whole index entries

  // Owns both descriptors, so every return out of show_compiled_list closes them.
  ~Nodelist() {
    if (sys_fd >= 0) ::close(sys_fd);
    if (idx_fd >= 0) ::close(idx_fd);
  }
};

// Opens a file found without regard to case; -1 when it is not there.
int open_found(const std::string& path, std::int64_t* size) {
  // size is set only when the open succeeds; otherwise the caller's value, 0 for a new Nodelist,
  // stays.
  const int fd = dos::open_file(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) *size = io::file_length(fd);
  return fd;
}

// The last component of the resolved path, the name as found on disk, used in the report's words.
std::string bare(const std::string& path) { return dos::resolve(path).substr(dos::last_component(dos::resolve(path))); }

// The revision of the record file: its header record, else its size, else its index's header.
void tell_revision(Nodelist& n) {
  // Sized for a revision-6 record and zeroed. sys_header_revision is given the count actually
  // read, 0 when the file is not open or the read fails.
  std::uint8_t head[fido::kSysRecordSize6] = {};
  const std::int64_t got = n.sys_fd >= 0 ? io::read_at(n.sys_fd, head, sizeof head, 0) : 0;
  n.revision = fido::sys_header_revision(head, static_cast<std::size_t>(got > 0 ? got : 0));
  n.revision_from_header = n.revision != 0;
  if (n.idx_fd >= 0) {
    std::uint8_t entry[fido::kIdxEntrySize] = {};
    if (io::read_at(n.idx_fd, entry, sizeof entry, 0) == kIdxSize) n.idx_revision = fido::idx_header_revision(entry);
  }
  // Falls back in order: a size that fits only one record size picks that revision. When both fit,
  // or neither does, the index header decides, then 5. An empty record file fits both, so it takes
  // the index revision or 5.
  if (n.revision == 0) {
    const bool fits5 = n.sys_size % static_cast<std::int64_t>(fido::kSysRecordSize5) == 0;
    const bool fits6 = n.sys_size % static_cast<std::int64_t>(fido::kSysRecordSize6) == 0;
    n.revision = fits5 && !fits6 ? 5 : fits6 && !fits5 ? 6 : n.idx_revision != 0 ? n.idx_revision : 5;
  }
  n.record_size = static_cast<std::int64_t>(fido::sys_record_size(n.revision));
  // Whole records and entries only; record_size is never 0 here, since revision is always set
  // above.
  n.records = n.sys_size / n.record_size;
  n.entries = n.idx_size / kIdxSize;
}

// Names the special node numbers: 0 is a net's host, −1 a region and −2 a country, each numbered
// by its net field.
std::string kind_of(const fido::NodeEntry& e) {
  if (e.node == 0) return "host of net " + std::to_string(e.net);
  if (e.node == -1) return "region " + std::to_string(e.net);
  if (e.node == -2) return "country " + std::to_string(e.net);
  return "node";
}

// Names the known bits in table order and collects any remaining bits into one hex value. Each
// name goes into *text with a leading space, and an empty result becomes " none".
Json flag_names(std::uint16_t flags, std::string* text) {
  struct Flag {
    std::uint16_t bit;
    const char* name;
  };
  const Flag known[] = {{fido::NODE_HUB, "HUB"},   {fido::NODE_HOST, "HOST"}, {fido::NODE_REGION, "REGION"},
                        {fido::NODE_UNPUBLISHED, "UNPUBLISHED"}, {fido::NODE_CM, "CM"}, {fido::NODE_09, "09"},
                        {fido::NODE_02, "02"},    {fido::NODE_18_19, "18"}};
  Json names = Json::array();
  std::uint16_t rest = flags;
  for (const Flag& f : known) {
    if (flags & f.bit) {
      names.push_back(f.name);
      *text += std::string(" ") + f.name;
      // Clearing each named bit leaves in rest only the bits no name covers.
      rest = static_cast<std::uint16_t>(rest & ~f.bit);
    }
  }
  if (rest != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", rest);
    names.push_back(hex);
    *text += std::string(" ") + hex;
  }
  if (text->empty()) *text = " none";
  return names;
}

// One record as the host reads it; problems of its fields are added.
void record_item(DumpState& state, const Nodelist& n, std::int64_t number, const std::uint8_t* bytes,
                 std::vector<Problem>& problems) {
  // Decodes the record by the list's revision. The name and city widths depend on the revision
  // too, so get_text stops at the right field end.
  fido::NodeEntry e;
  fido::decode_sys_record(n.revision, bytes, &e);
  // Records are numbered from 0 at offset 0, so the header record is number 0 and record k starts
  // at k times the record size.
  const std::int64_t offset = number * n.record_size;
  const std::size_t name_width = n.revision == 6 ? fido::kNameWidth6 : fido::kNameWidth5;
  const std::size_t city_width = n.revision == 6 ? fido::kCityWidth6 : fido::kCityWidth5;
  const std::string name = get_text(e.name.data(), name_width);
  const std::string phone = get_text(e.phone.data(), fido::kPhoneWidth);
  const std::string city = get_text(e.city.data(), city_width);
  const std::string where = "record " + std::to_string(number) + " at offset " + std::to_string(offset);
  const struct {
    const char* field;
    std::size_t length, width;
  } texts[] = {{"name", name.size(), name_width}, {"phone", phone.size(), fido::kPhoneWidth}, {"city", city.size(), city_width}};
  for (const auto& t : texts) {
    // One problem per text field that fills its whole width without a NUL.
    if (t.length >= t.width) problems.push_back({offset, where + ": its " + t.field + " has no NUL within its field"});
  }
  const std::string addr = std::to_string(e.net) + "/" + std::to_string(e.node);
  std::string baud = std::to_string(e.baud);
  // A negative baud is shown with its unsigned 16-bit reading as well; for example, −7936 reads as
  // 65536 − 7936 = 57600.
  if (e.baud < 0) baud += " (a wrapped number: " + std::to_string(static_cast<std::uint16_t>(e.baud)) + " as written)";
  std::string line = where + ": " + addr + " " + kind_of(e) + ", name " + shown(name) + ", phone " + shown(phone) +
                     ", city " + shown(city) + ", cost " + std::to_string(e.cost) + ", baud " + baud;
  open_item(state, line);
  json_fact(state, "number", number);
  json_fact(state, "offset", offset);
  json_fact(state, "net", e.net);
  json_fact(state, "node", e.node);
  // The same classes as kind_of, in their short JSON form.
  json_fact(state, "kind", e.node == 0 ? "host" : e.node == -1 ? "region" : e.node == -2 ? "country" : "node");
  json_fact(state, "name", json_text(name));
  json_fact(state, "phone", json_text(phone));
  json_fact(state, "city", json_text(city));
  json_fact(state, "cost", e.cost);
  json_fact(state, "baud", e.baud);
  json_fact(state, "baud_wrapped", e.baud < 0);
  // Revision-6 records carry hub, listed cost and flags; other revisions may carry a password
  // after the city, which city_password_mark tells apart.
  if (n.revision == 6) {
    std::string flags_text;
    const Json flags = flag_names(e.flags, &flags_text);
    fact(state, "flags", e.flags,
         "hub " + std::to_string(e.hub) + ", listed cost " + std::to_string(e.listed_cost) + ", flags" + flags_text);
    json_fact(state, "flag_names", flags);
    json_fact(state, "hub", e.hub);
    json_fact(state, "listed_cost", e.listed_cost);
  } else {
    std::string password;
    const fido::PasswordMark mark = fido::city_password_mark(e, &password);
    const char* said = mark == fido::PasswordMark::password ? "present"
                       : mark == fido::PasswordMark::equals ? "the mark \"=\""
                       : mark == fido::PasswordMark::none   ? "none"
                                                            : "unknown bytes after the city";
    std::string text = std::string("password ") + said;
    // The password itself appears only when settings.passwords is on; otherwise the report says
    // only that one is present.
    if (mark == fido::PasswordMark::password && state.settings.passwords) text = "password " + shown(password);
    fact(state, "password",
         mark == fido::PasswordMark::password ? "present"
         : mark == fido::PasswordMark::equals ? "equals"
         : mark == fido::PasswordMark::none   ? "none"
                                              : "other",
         text);
    if (mark == fido::PasswordMark::password && state.settings.passwords) json_fact(state, "password_text", json_text(password));
  }
  close_item(state);
}

// Every record, each checked against its index entry; listed unless only the pair is shown.
// Returns the number of index entries that differ from their records.
std::int64_t all_records(DumpState& state, const Nodelist& n, bool list, std::vector<Problem>& problems) {
  // Reads records in blocks of kEntriesPerBlock along with the index entries at the same numbers,
  // and compares their net and node. Only the first difference is described; the total count is
  // reported at the end.
  if (list) open_items(state, "records");
  std::vector<std::uint8_t> block(kEntriesPerBlock * static_cast<std::size_t>(n.record_size));
  std::vector<std::uint8_t> index(kEntriesPerBlock * fido::kIdxEntrySize);
  std::int64_t mismatches = 0;
  for (std::int64_t first = 0; first < n.records; first += static_cast<std::int64_t>(kEntriesPerBlock)) {
    // The last block may be short; for example, 600 records read as 256, 256 and 88.
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(kEntriesPerBlock), n.records - first);
    if (!io::read_exact_at(n.sys_fd, block.data(), static_cast<std::size_t>(count * n.record_size), first * n.record_size)) {
      problems.push_back({first * n.record_size, std::string("cannot read the records: ") + std::strerror(errno)});
      break;
    }
    // How many records of this block have an index entry: 0 without an index, fewer when the index
    // is shorter. For example, 300 entries with first at 256 give 44.
    const std::int64_t with_entry = n.idx_fd < 0 ? 0 : std::max<std::int64_t>(0, std::min(count, n.entries - first));
    if (with_entry > 0 &&
        !io::read_exact_at(n.idx_fd, index.data(), static_cast<std::size_t>(with_entry * kIdxSize), first * kIdxSize)) {
      problems.push_back({first * kIdxSize, std::string("cannot read the index: ") + std::strerror(errno)});
      break;
    }
    for (std::int64_t k = 0; k < count; ++k) {
      const std::uint8_t* record = block.data() + k * n.record_size;
      const std::int64_t number = first + k;
      // The header entry's revision is checked on its own.
      if (k < with_entry && number > 0) {
        fido::NodeEntry from_record, from_index;
        fido::decode_sys_record(n.revision, record, &from_record);
        fido::decode_idx_entry(index.data() + k * kIdxSize, &from_index);
        // Every difference is counted, but the post-increment test lets only the first one add a
        // detailed problem.
        if ((from_record.net != from_index.net || from_record.node != from_index.node) && mismatches++ == 0) {
          problems.push_back({number * kIdxSize, bare(n.idx_path) + " entry " + std::to_string(number) + " at offset " +
                                                     std::to_string(number * kIdxSize) + " says " +
                                                     std::to_string(from_index.net) + "/" + std::to_string(from_index.node) +
                                                     ", its record says " + std::to_string(from_record.net) + "/" +
                                                     std::to_string(from_record.node) +
                                                     ": the two files do not belong together"});
        }
      }
      // Record 0 is the header record, compared above only through its absence and never listed.
      if (number == 0) continue;  // the header record is shown on its own
      if (list) record_item(state, n, number, record, problems);
    }
  }
  if (list) close_items(state);
  // A single mismatch is already described above, so the total is added only when there are more.
  if (mismatches > 1) {
    problems.push_back({-1, std::to_string(mismatches) + " index entries in all differ from their records"});
  }
  return mismatches;
}

// The node of -a, found through the index as the host finds it: the first entry after the
// header entry with its net and node, then the record of the same number.
// The zones of a compiled list: the numbers of its country entries (node -2), which the
// translator makes of the raw list's Zone lines. False when the index cannot be read.
bool list_zones(const Nodelist& n, std::set<int>* zones, std::vector<Problem>& problems) {
  // Collects the nets of the country entries (node −2), skipping the header entry at index 0 of
  // the first block.
  std::vector<std::uint8_t> index(kEntriesPerBlock * fido::kIdxEntrySize);
  for (std::int64_t first = 0; first < n.entries; first += static_cast<std::int64_t>(kEntriesPerBlock)) {
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(kEntriesPerBlock), n.entries - first);
    if (!io::read_exact_at(n.idx_fd, index.data(), static_cast<std::size_t>(count * kIdxSize), first * kIdxSize)) {
      problems.push_back({first * kIdxSize, std::string("cannot read the index: ") + std::strerror(errno)});
      return false;
    }
    for (std::int64_t k = first == 0 ? 1 : 0; k < count; ++k) {
      fido::NodeEntry e;
      fido::decode_idx_entry(index.data() + k * kIdxSize, &e);
      if (e.node == -2) zones->insert(e.net);
    }
  }
  return true;
}

// Looks up the node given with -a. It checks the zone first when one was asked, then scans the
// index in blocks for the first entry after the header with the same net and node. The record with
// the same number is then read and shown. Outcomes are passed to the caller through
// state.zone_refused and state.not_listed.
void find_node(DumpState& state, const Nodelist& n, std::vector<Problem>& problems) {
  const fido::NodeAddress want = state.settings.node;
  const std::string asked = fido::address_text(want);
  if (n.idx_fd < 0) {
    fact(state, "found", nullptr, asked + ": not looked up (no index file)");
    return;
  }
  // The host's files have no zone: a zone asked for is checked against a list of one zone.
  if (want.zone != 0) {
    std::set<int> zones;
    if (!list_zones(n, &zones, problems)) return;
    // The zone can be checked only when the list holds exactly one zone; none or several refuse
    // the lookup.
    if (zones.size() != 1) {
      std::string held;
      for (int z : zones) held += (held.empty() ? "" : ", ") + std::to_string(z);
      const std::string why = bare(n.idx_path) + (zones.empty() ? " has no zone entry" : " holds the zones " + held) +
                              ": the zone of " + asked + " cannot be checked; give -a" + std::to_string(want.net) +
                              "/" + std::to_string(want.node);
      fact(state, "found", nullptr, asked + ": not looked up: " + why);
      // The refusal also goes to stderr, naming the -a value and the net/node form to give
      // instead.
      std::fprintf(stderr, "NIMBdump: -a%s: %s\n", asked.c_str(), why.c_str());
      state.zone_refused = true;
      return;
    }
    if (*zones.begin() != want.zone) {
      fact(state, "found", nullptr,
           asked + ": not in " + bare(n.idx_path) + ", a list of zone " + std::to_string(*zones.begin()) + " only");
      state.not_listed = true;
      return;
    }
  }
  std::vector<std::uint8_t> index(kEntriesPerBlock * fido::kIdxEntrySize);
  std::int64_t found = -1;
  // The outer loop stops once an entry is found; the break below ends the inner loop.
  for (std::int64_t first = 0; first < n.entries && found < 0; first += static_cast<std::int64_t>(kEntriesPerBlock)) {
    const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(kEntriesPerBlock), n.entries - first);
    if (!io::read_exact_at(n.idx_fd, index.data(), static_cast<std::size_t>(count * kIdxSize), first * kIdxSize)) {
      problems.push_back({first * kIdxSize, std::string("cannot read the index: ") + std::strerror(errno)});
      return;
    }
    for (std::int64_t k = first == 0 ? 1 : 0; k < count; ++k) {
      fido::NodeEntry e;
      fido::decode_idx_entry(index.data() + k * kIdxSize, &e);
      if (e.net == want.net && e.node == want.node) {
        // An entry's number is also its record's number, so the record lies at found × record_size
        // in the record file.
        found = first + k;
        break;
      }
    }
  }
  if (found < 0) {
    fact(state, "found", nullptr, asked + ": not in " + bare(n.idx_path));
    state.not_listed = true;
    return;
  }
  fact(state, "found", found,
       asked + ": " + bare(n.idx_path) + " entry " + std::to_string(found) + " at offset " +
           std::to_string(found * kIdxSize) + ", record at offset " + std::to_string(found * n.record_size) + " of " +
           bare(n.sys_path));
  // An index entry with no matching record, either because the record file is missing or because
  // it is shorter.
  if (n.sys_fd < 0 || found >= n.records) {
    problems.push_back({found * n.record_size, bare(n.sys_path) + " has no record " + std::to_string(found) +
                                                   " for the index entry of " + asked});
    return;
  }
  std::vector<std::uint8_t> record(static_cast<std::size_t>(n.record_size));
  if (!io::read_exact_at(n.sys_fd, record.data(), record.size(), found * n.record_size)) {
    problems.push_back({found * n.record_size, std::string("cannot read the record: ") + std::strerror(errno)});
    return;
  }
  open_items(state, "records");
  record_item(state, n, found, record.data(), problems);
  close_items(state);
}

// Reports the other file of the pair and checks two things: that the index holds as many entries
// as the record file holds records, and that the two header revisions agree.
void pair_facts(DumpState& state, const Nodelist& n, bool sys_given, std::vector<Problem>& problems) {
  const std::string partner = sys_given ? bare(n.idx_path) : bare(n.sys_path);
  const bool there = sys_given ? n.idx_fd >= 0 : n.sys_fd >= 0;
  if (!there) {
    fact(state, "partner", nullptr, std::string("no ") + (sys_given ? "index" : "record") + " file " + partner +
                                        " beside it: the host needs both");
    return;
  }
  std::string text = (sys_given ? "index " : "records ") + partner + ": " +
                     count_text(static_cast<std::uint64_t>(sys_given ? n.idx_size : n.sys_size), "byte", "bytes");
  fact(state, "partner", json_name(partner), text);
  // Both counts include the header, record 0 and entry 0, so a matching pair has them equal.
  const std::int64_t with_header = n.records;
  if (n.entries != with_header) {
    problems.push_back({-1, bare(n.idx_path) + " holds " + count_text(static_cast<std::uint64_t>(n.entries), "entry", "entries") +
                                " and " + bare(n.sys_path) + " " + count_text(static_cast<std::uint64_t>(n.records), "record", "records") +
                                ": the two files do not belong together"});
  }
  // Compared only when both revisions come from headers; a revision told by the file size is not
  // compared.
  if (n.idx_revision != 0 && n.revision_from_header && n.idx_revision != n.revision) {
    problems.push_back({0, bare(n.idx_path) + " is of revision " + std::to_string(n.idx_revision) + " and " +
                               bare(n.sys_path) + " of revision " + std::to_string(n.revision) +
                               ": the two files do not belong together"});
  }
}

// Whether the pair belongs together and how many entries it holds; a replacement of the
// pair that a run stopped in (its record is there) is a problem until the next run of the
// compiler finishes it.
void pair_verdict(DumpState& state, const Nodelist& n, std::int64_t mismatches, std::vector<Problem>& problems) {
  // A swap record file beside the record file means a replacement of the pair was stopped partway.
  const std::string record = fido::swap_record_name(dos::resolve(n.sys_path));
  const bool stopped = dos::exists(record);
  if (stopped) {
    problems.push_back({-1, "a replacement of the pair was stopped between its files (" + bare(record) +
                                " is there): the files may not belong together until the next NIMBnode -f finishes it"});
  }
  // Belonging together needs every check: both files open, equal counts, no record and index
  // mismatch, no stopped replacement, and no conflict between header revisions.
  const bool together = n.sys_fd >= 0 && n.idx_fd >= 0 && n.entries == n.records && mismatches == 0 && !stopped &&
                        (n.idx_revision == 0 || !n.revision_from_header || n.idx_revision == n.revision);
  // The header record is not counted; for example, 101 records give 100 entries.
  const std::int64_t entries = n.records > 0 ? n.records - 1 : 0;
  fact(state, "pair_whole", together,
       bare(n.sys_path) + " and " + bare(n.idx_path) + (together ? " belong together: " : " do not belong together: ") +
           count_text(static_cast<std::uint64_t>(entries), "entry", "entries") + " (the header record not counted)");
  json_fact(state, "pair_entries", entries);
}

}  // namespace

// The full view: every record listed.
void show_nodelist(DumpState& state, const std::string& path, FileKind kind) {
  show_compiled_list(state, path, kind, true);
}

// Accepts either file of the pair and derives the other by replacing the extension. Both are
// opened and the revision is told before the heading, because the heading shows the revision and
// record size.
void show_compiled_list(DumpState& state, const std::string& path, FileKind kind, bool list_records) {
  const bool sys_given = kind == FileKind::nodelist_sys;
  Nodelist n;
  n.sys_path = sys_given ? path : fido::replace_extension(path, "SYS");
  n.idx_path = sys_given ? fido::replace_extension(path, "IDX") : path;
  n.sys_fd = open_found(n.sys_path, &n.sys_size);
  n.idx_fd = open_found(n.idx_path, &n.idx_size);
  tell_revision(n);
  std::vector<Problem> problems;
  // The size and counts in the heading are those of the file given.
  const std::int64_t size = sys_given ? n.sys_size : n.idx_size;
  if (sys_given) {
    open_report(state, nullptr, path, "nodelist_records",
                "nodelist records, revision " + std::to_string(n.revision) + " (" + std::to_string(n.record_size) +
                    "-byte records), " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes") + ", " +
                    count_text(static_cast<std::uint64_t>(n.records), "record", "records"));
  } else {
    open_report(state, nullptr, path, "nodelist_index",
                "nodelist index, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes") + ", " +
                    count_text(static_cast<std::uint64_t>(n.entries), "entry", "entries") + " of 4 bytes");
  }
  json_fact(state, "size", size);
  json_fact(state, "revision", n.revision);
  json_fact(state, sys_given ? "record_count" : "entry_count", sys_given ? n.records : n.entries);
  if (sys_given) {
    // Without a header record, the revision used was told by the size or the index.
    if (!n.revision_from_header) {
      problems.push_back({0, "no header record at offset 0 (node 5 or 6, net -1, \"! Rev.5\" or \"! Rev.6\"): revision " +
                                 std::to_string(n.revision) + " told by the size"});
    }
    // Leftover bytes after the last whole record; the problem's offset is the cut record's start.
    if (n.sys_size % n.record_size != 0) {
      problems.push_back({n.records * n.record_size, "a record cut off at offset " + std::to_string(n.sys_size) + ": " +
                                                         std::to_string(n.sys_size % n.record_size) +
                                                         " bytes after the last whole record"});
    }
  } else {
    if (n.idx_revision == 0) problems.push_back({0, "no header entry at offset 0 (node 5 or 6, net -1)"});
    if (n.idx_size % kIdxSize != 0) {
      problems.push_back({n.entries * kIdxSize, "an entry cut off at offset " + std::to_string(n.idx_size)});
    }
  }
  pair_facts(state, n, sys_given, problems);
  std::int64_t mismatches = 0;
  // With -a only the asked node is shown. mismatches then stays 0, so the verdict rests on the
  // other checks.
  if (state.settings.find_node) {
    find_node(state, n, problems);
  } else if (n.sys_fd >= 0 && n.records > 0) {
    // Runs whenever records exist, even when they are not listed, so mismatches can feed the
    // verdict.
    mismatches = all_records(state, n, list_records, problems);
  } else if (!sys_given && list_records) {
    // An index without its records: its entries alone.
    open_items(state, "entries");
    std::uint8_t entry[fido::kIdxEntrySize];
    // Starts at 1 to skip the header entry, and stops quietly at the first failed read.
    for (std::int64_t k = 1; k < n.entries; ++k) {
      if (!io::read_exact_at(n.idx_fd, entry, sizeof entry, k * kIdxSize)) break;
      fido::NodeEntry e;
      fido::decode_idx_entry(entry, &e);
      open_item(state, "entry " + std::to_string(k) + " at offset " + std::to_string(k * kIdxSize) + ": " +
                           std::to_string(e.net) + "/" + std::to_string(e.node));
      json_fact(state, "number", k);
      json_fact(state, "net", e.net);
      json_fact(state, "node", e.node);
      close_item(state);
    }
    close_items(state);
  }
  pair_verdict(state, n, mismatches, problems);
  close_report(state, problems);
}

namespace {

// What a file of a nodelist directory is, by its name; empty for a file of no nodelist kind.
std::string nodelist_file_what(const std::string& name) {
  struct Known {
    const char* name;
    const char* what;
  };
  const Known known[] = {{"NODELIST.SYS", "compiled records, read by the host"},
                         {"NODELIST.IDX", "compiled index, read by the host"},
                         {"OVERSEAS.SYS", "compiled records (overseas), read by the host"},
                         {"OVERSEAS.IDX", "compiled index (overseas), read by the host"},
                         {"NODELIST.BBS", "translated nodelist, compiled by NIMBnode"},
                         {"nodelist.fon", "flag table, read by NIMBnode-rev6"},
                         {"NIMBNODE.PWD", "password file, read by NIMBnode"},
                         {"NIMBXLAT.CTL", "control file of NIMBxlat"}};
  for (const Known& k : known) {
    if (ascii::same_letters(name, k.name)) return k.what;
  }
  if (name.size() == 12 && name[8] == '.' && ascii::is_digit(name[9]) && ascii::is_digit(name[10]) &&
      ascii::is_digit(name[11])) {
    if (ascii::same_letters(name.substr(0, 8), "NODELIST")) return "raw nodelist of day " + name.substr(9);
    if (ascii::same_letters(name.substr(0, 8), "NODEDIFF")) return "nodediff of day " + name.substr(9);
  }
  return "";
}

}  // namespace

// Lists only the files nodelist_file_what recognises, but file_count counts every file found.
void show_nodelist_files(DumpState& state, const std::string& path) {
  std::string dir = path;
  if (dir.empty() || !dos::is_separator(dir.back())) dir += "/";
  const std::vector<std::string> names = dos::find_files(dir + "*.*");
  open_report(state, nullptr, path, "nodelist_directory",
              "nodelist directory, " + count_text(names.size(), "file", "files"));
  json_fact(state, "file_count", names.size());
  open_items(state, "files");
  for (const std::string& name : names) {
    const std::string what = nodelist_file_what(name);
    if (what.empty()) continue;
    struct stat st {};
    // The size is 0 when stat fails.
    const std::int64_t size = ::stat((dir + name).c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    open_item(state, name + ": " + what + ", " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes"));
    json_fact(state, "name", json_name(name));
    json_fact(state, "what", what);
    json_fact(state, "size", size);
    close_item(state);
  }
  close_items(state);
  // This view raises no problems of its own.
  close_report(state, {});
}

}  // namespace nodedump
