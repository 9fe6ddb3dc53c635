// The translation of a raw list.
#include "nodexlat/translate.h"

#include <algorithm>
#include <cstdint>

#include "fido/nodelist_fon.h"
#include "fido/nodelist_text.h"
#include "fido/raw_nodelist.h"
#include "nodexlat/flag_lines.h"
#include "nodexlat/phone.h"
#include "nodexlat/report.h"

namespace nodexlat {

namespace {

// Entry and net numbers are taken only from 1 up to this limit, because they are written as signed
// 16-bit numbers and index zone_of_host; a number raw_number cannot read within it makes its line
// malformed.
constexpr std::int64_t kNumberMax = 32767;
// A speed above this that the baud map does not name is written as 32767 and counted in
// baud_capped.
constexpr std::int16_t kBaudMax = 32767;
// add_line counts every line of a kind but keeps only the first 20 line numbers for the summary.
constexpr std::size_t kLinesShown = 20;
// Only the first five nets shared between zones get a warning of their own; translate_list reports
// the rest as one count.
constexpr std::size_t kSharedNetsShown = 5;
constexpr std::size_t kHostEntriesMax = 32767;  // the host's counters are signed 16-bit

// Where a line stands in the list's tree.
enum class Level { top, zone, region, host };

// Carries context from line to line: the pointers come from translate_list, and zone, region, net
// and level are those of the last well-formed Zone, Region or Host line.
struct Walk {
  const Control* control = nullptr;
  Counts* counts = nullptr;
  std::string* bbs = nullptr;
  FonLines fon;
  std::string fon_line;
  int zone = 0;
  int region = 0;
  int net = 0;
  Level level = Level::top;
  bool in_points = false;   // after a Boss line: its points
  bool broken = false;      // under a malformed Zone, Region or Host line
  // Set by each kept area line to its own number, so nodes after Region 12 are written with net 12
  // and nodes after Host 100 with net 100.
  std::int16_t written_net = 0;  // the net the host gives the nodes written now
  int own_region = 0;
  // One slot per net number from 0 to 32767, holding the zone of the last kept Host line of that
  // number; 0 means none yet.
  std::vector<std::uint16_t> zone_of_host = std::vector<std::uint16_t>(kNumberMax + 1, 0);
  std::string phone;
  std::size_t shared_nets = 0;  // nets whose number two kept zones have
};

void add_line(LineList* list, std::size_t line) {
  ++list->count;
  if (list->first.size() < kLinesShown) list->first.push_back(line);
}

// A zone area keeps its whole zone, a region area its Region line and all under it, a net area
// only its Host line and nodes; e.g. keeping region 12 of zone 1 drops the Zone 1 line but keeps
// Region 12 and Host 100 after it.
bool kept(const Walk& w) {
  if (w.control->keep.empty()) return w.zone == w.control->own.zone;
  for (const KeepArea& area : w.control->keep) {
    if (area.zone != w.zone) continue;
    switch (area.kind) {
      case KeepArea::Kind::zone:
        return true;
      case KeepArea::Kind::region:
        if (w.level != Level::zone && w.region == area.number) return true;
        break;
      case KeepArea::Kind::net:
        if (w.level == Level::host && w.net == area.number) return true;
        break;
    }
  }
  return false;
}

// The first baud-map entry with a matching listed speed wins and is counted, so only unmapped
// speeds are capped.
std::int16_t written_baud(Walk& w, std::int64_t listed) {
  for (const BaudMapping& m : w.control->baud_map) {
    if (m.listed == listed) {
      ++w.counts->baud_mapped;
      return m.written;
    }
  }
  if (listed > kBaudMax) {
    ++w.counts->baud_capped;
    return kBaudMax;
  }
  return static_cast<std::int16_t>(listed);
}

// Zone, Region and Host lines: the context of the lines after them.
void enter_area(Walk& w, fido::RawKeyword keyword, int number) {
  w.in_points = false;
  w.broken = false;
  if (keyword == fido::RawKeyword::zone) {
    w.zone = number;
    // A Zone line clears the region, so nets directly under the zone are not taken to be in the
    // previous zone's region.
    w.region = 0;
    w.level = Level::zone;
  } else if (keyword == fido::RawKeyword::region) {
    w.region = number;
    w.level = Level::region;
  } else {
    w.level = Level::host;
  }
  // A Zone line's number becomes the net too; the own-net test skips Zone lines, so only a Host or
  // Region line numbered as the own net, in the own zone, marks it found.
  w.net = number;
  const fido::NodeAddress& own = w.control->own;
  if (w.zone == own.zone && w.net == own.net && w.level != Level::zone) {
    w.counts->own_net_found = true;
  }
}

// Notes a kept net whose number a net of another kept zone has: the host cannot tell them apart.
void check_net_number(Walk& w, int net) {
  std::uint16_t& zone = w.zone_of_host[static_cast<std::size_t>(net)];
  // A clash needs an earlier kept Host line of this number in another zone; shared_nets counts
  // each clash, but only the first five are reported here.
  if (zone != 0 && zone != w.zone && ++w.shared_nets <= kSharedNetsShown) {
    report("net " + std::to_string(net) + " is listed in zones " + std::to_string(zone) + " and " +
           std::to_string(w.zone) + "; the host's files have no zone, so their nodes are mixed");
  }
  // The slot keeps the latest zone, so a third zone with this number is compared with the second.
  zone = static_cast<std::uint16_t>(w.zone);
}

void translate_line(Walk& w, std::string_view line, std::size_t number) {
  Counts* counts = w.counts;
  if (line.empty()) return;
  if (line[0] == ';') {
    if (line.size() > 1 && line[1] == 'E') add_line(&counts->error_comments, number);
    return;
  }
  using fido::RawKeyword;
  fido::RawEntry e;
  const bool whole = fido::parse_data_line(line, &e);
  const RawKeyword keyword = e.keyword;
  // A Boss line is counted as points even when parse_data_line does not take it whole; any other
  // incomplete line is malformed.
  if (!whole && keyword != RawKeyword::boss) return add_line(&counts->malformed, number);
  if (keyword == RawKeyword::other) return add_line(&counts->unknown_keywords, number);
  if (keyword == RawKeyword::boss) {
    w.in_points = true;
    return add_line(&counts->points, number);
  }
  // Node lines after a Boss line are its points until a Zone, Region, Host or Hub line ends them.
  if (keyword == RawKeyword::point || (w.in_points && keyword == RawKeyword::node)) {
    return add_line(&counts->points, number);
  }
  std::int64_t value = 0;
  std::int64_t baud = 0;
  const bool area = keyword == RawKeyword::zone || keyword == RawKeyword::region || keyword == RawKeyword::host;
  // Both checks come before the area test, so an area line with an unreadable speed also breaks
  // the nodes after it.
  const bool numbers_ok = fido::raw_number(e.number, kNumberMax, &value) && value > 0 &&
                          fido::raw_number(e.baud, kBaudListedMax, &baud);
  if (area) {
    if (!numbers_ok) {
      w.broken = true;  // the nodes after it belong nowhere
      return add_line(&counts->malformed, number);
    }
    // The context changes before the keep test, so an area line is judged as part of the area it
    // opens.
    enter_area(w, keyword, static_cast<int>(value));
  } else {
    if (keyword == RawKeyword::hub) w.in_points = false;
    // Nodes under a broken area line, or before any Zone, Region or Host line, are malformed.
    if (!numbers_ok || w.broken || w.level == Level::top) return add_line(&counts->malformed, number);
  }
  // Host lines outside the kept areas leave zone_of_host untouched.
  if (!kept(w)) {
    ++counts->outside;
    return;
  }

  // Pvt is unpublished whatever the policies say; with the keep policy, Hold and Down lines are
  // dialed as usual.
  bool unpublished = false;
  if (keyword == RawKeyword::pvt) {
    unpublished = true;
    ++counts->pvt;
  } else if (keyword == RawKeyword::hold || keyword == RawKeyword::down) {
    const bool hold = keyword == RawKeyword::hold;
    const Policy policy = hold ? w.control->hold : w.control->down;
    if (policy == Policy::drop) {
      ++(hold ? counts->hold_dropped : counts->down_dropped);
      return;
    }
    if (hold) ++counts->hold;
    unpublished = policy == Policy::unpublished;
  }
  // Only dial may change this cost, so an IP-only phone kept as listed is written at the
  // unpublished cost.
  std::int16_t cost = w.control->unpublished_cost;
  w.phone.clear();
  if (!unpublished) {
    switch (phone_kind(e.phone)) {
      case PhoneKind::number:
        dial(*w.control, e.phone, &w.phone, &cost);
        break;
      case PhoneKind::unpublished:
        unpublished = true;
        break;
      case PhoneKind::not_a_number:
        add_line(&counts->not_numbers, number);
        unpublished = true;
        break;
      case PhoneKind::ip_only:
        if (w.control->ip_only == Policy::drop) {
          ++counts->ip_only_dropped;
          return;
        }
        ++counts->ip_only;
        unpublished = w.control->ip_only == Policy::unpublished;
        // A kept IP-only phone is written as listed, without dial rules.
        if (!unpublished) w.phone.assign(e.phone);
        break;
    }
  }
  if (unpublished) {
    w.phone.assign(fido::kUnpublishedPhone);
    ++counts->unpublished;
  }

  fido::BbsEntry entry;
  entry.number = static_cast<std::int16_t>(value);
  entry.cost = cost;
  entry.baud = written_baud(w, baud);
  entry.name = e.name;
  entry.phone = w.phone;
  entry.city = e.location;
  // The flag line's net is the number of the last kept area line, and its node is the entry's
  // number.
  fido::FlagLine fon{w.written_net, entry.number, static_cast<std::int16_t>(w.zone), entry.cost, entry.baud, e.name,
                     e.flags};
  switch (keyword) {
    case RawKeyword::zone: entry.keyword = fido::BbsKeyword::country; ++counts->countries; break;
    case RawKeyword::region: entry.keyword = fido::BbsKeyword::region; ++counts->regions; break;
    case RawKeyword::host:
      entry.keyword = fido::BbsKeyword::host;
      ++counts->nets;
      check_net_number(w, entry.number);
      break;
    case RawKeyword::hub: entry.keyword = fido::BbsKeyword::hub; ++counts->hubs; break;
    default: entry.keyword = fido::BbsKeyword::node; ++counts->nodes; break;
  }
  // An area line is node 0 of its own net: Host 100 gives net 100, node 0.
  if (area) {
    w.written_net = entry.number;
    fon.net = entry.number;
    fon.node = 0;
  }
  fido::append_bbs_line(entry, w.bbs);
  ++counts->entries;
  w.fon_line.clear();
  fido::append_flag_line(fon, &w.fon_line);
  const int own_zone = w.control->own.zone;
  // In the own zone, lines of the own region rank above the rest; with no own region found, every
  // own-zone line ranks as own_zone.
  const FonRank rank = w.zone != own_zone                                      ? FonRank::other
                       : w.own_region != 0 && w.region == w.own_region ? FonRank::own_region
                                                                        : FonRank::own_zone;
  add_flag_line(&w.fon, w.fon_line, rank);
}

// The region of the own net: the Region line above its Host line, or the region the own
// net is; 0 when there is none.
int own_region_of(const Control& control, const std::vector<std::string_view>& lines) {
  int zone = control.own.zone;
  int region = 0;
  // Runs before the walk because own-region lines that come before the own Host line already need
  // their rank; the first line is the header.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Only Zone, Region and Host lines matter; their keywords start with these letters.
    if (line.empty() || std::string_view("ZzRrHh").find(line.front()) == std::string_view::npos) continue;
    fido::RawEntry e;
    std::int64_t number = 0;
    // Lines that do not parse are skipped here; the walk counts them.
    if (!fido::parse_data_line(line, &e) || !fido::raw_number(e.number, kNumberMax, &number)) continue;
    if (e.keyword == fido::RawKeyword::zone) {
      zone = static_cast<int>(number);
      region = 0;
    } else if (e.keyword == fido::RawKeyword::region) {
      region = static_cast<int>(number);
      // A Region line numbered as the own net is itself the own net.
      if (zone == control.own.zone && region == control.own.net) return region;
    } else if (e.keyword == fido::RawKeyword::host && zone == control.own.zone && number == control.own.net) {
      // The current region, or 0 when the own net sits directly under its Zone line.
      return region;
    }
  }
  return 0;
}

}  // namespace

void translate_list(const Control& control, const std::vector<std::string_view>& lines, std::string* bbs,
                    std::string* fon, Counts* counts) {
  *counts = Counts{};
  bbs->clear();
  // About 60 bytes a line on both sides: a first guess saves most regrowing.
  bbs->reserve(lines.size() * 64);
  Walk w;
  w.control = &control;
  w.counts = counts;
  w.bbs = bbs;
  w.zone = control.own.zone;  // a segment without a Zone line belongs to the own zone
  w.own_region = own_region_of(control, lines);
  // Line numbers are 1-based: index 1 is the file's second line.
  for (std::size_t i = 1; i < lines.size(); ++i) translate_line(w, lines[i], i + 1);
  *fon = flag_file_text(w.fon, &counts->fon_lines, &counts->fon_left_out);
  if (w.shared_nets > kSharedNetsShown) {
    report("and " + std::to_string(w.shared_nets - kSharedNetsShown) + " more nets listed in two zones");
  }
  // Only a warning: the translation is still returned whole.
  if (counts->entries > kHostEntriesMax) {
    report(std::to_string(counts->entries) + " entries are more than the host counts (" +
           std::to_string(kHostEntriesMax) + "); keep fewer zones");
  }
}

}  // namespace nodexlat
