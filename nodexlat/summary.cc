// The summary.
#include "nodexlat/summary.h"

#include <string>

#include "common/console.h"
#include "fido/nodelist_fon.h"

namespace nodexlat {

namespace {

std::string line_numbers(const LineList& list) {
  std::string text = list.count == 1 ? " (line " : " (lines ";
  for (std::size_t i = 0; i < list.first.size(); ++i) text += (i ? ", " : "") + std::to_string(list.first[i]);
  if (list.count > list.first.size()) text += ", ...";
  return text + ")";
}

void print_lines(const char* what, const LineList& list) {
  // A category with nothing dropped prints no line.
  if (list.count == 0) return;
  con_printf("Dropped: %zu %s%s\n", list.count, what, line_numbers(list).c_str());
}

std::string area_text(const KeepArea& area) {
  // A zone shows only its number; a region or net shows zone:number.
  switch (area.kind) {
    case KeepArea::Kind::zone: return "zone " + std::to_string(area.zone);
    case KeepArea::Kind::region: return "region " + std::to_string(area.zone) + ":" + std::to_string(area.number);
    case KeepArea::Kind::net: return "net " + std::to_string(area.zone) + ":" + std::to_string(area.number);
  }
  // Reached only for a kind outside the three cases, which then prints as empty.
  return "";
}

}  // namespace

void print_summary(const XlatState& state, const std::vector<std::string>& written) {
  const CurrentList& list = state.list;
  const Counts& c = state.counts;
  // The header line is a string_view with no terminating NUL, so it is printed with %.*s and its
  // size.
  con_printf("List: '%.*s', CRC %s\n", static_cast<int>(list.lines[0].size()), list.lines[0].data(),
             list.verified ? "verified" : "not verified");
  con_printf("Base: %s\n", list.base.c_str());
  for (const std::string& diff : list.diffs) con_printf("Diff applied: %s\n", diff.c_str());
  std::string kept;
  for (const KeepArea& area : state.control.keep) kept += (kept.empty() ? "" : ", ") + area_text(area);
  // With no keep areas in the control file, the own zone is reported as kept.
  if (kept.empty()) kept = "zone " + std::to_string(state.control.own.zone);
  con_printf("Kept: %s\n", kept.c_str());
  // Width 5 lines the counts up in one column under their labels.
  con_printf("Entries     %5zu\nHubs        %5zu\nNets        %5zu\nRegions     %5zu\nCountries   %5zu\n", c.entries,
             c.hubs, c.nets, c.regions, c.countries);
  con_printf("Nodes       %5zu (Pvt %zu, Hold %zu)\n", c.nodes, c.pvt, c.hold);
  con_printf("Unpublished %5zu (IP-only phones %zu)\n", c.unpublished, c.ip_only);
  con_printf("Dropped: Down %zu, Hold %zu, IP-only %zu, outside the kept areas %zu\n", c.down_dropped, c.hold_dropped,
             c.ip_only_dropped, c.outside);
  print_lines("points", c.points);
  print_lines("lines of unknown keywords", c.unknown_keywords);
  print_lines("malformed lines", c.malformed);
  print_lines("error comments (;E)", c.error_comments);
  if (c.not_numbers.count != 0) {
    con_printf("Phones that are no numbers, written unpublished: %zu%s\n", c.not_numbers.count,
               line_numbers(c.not_numbers).c_str());
  }
  // The speeds line appears only when at least one speed was mapped or capped.
  if (c.baud_mapped + c.baud_capped != 0) {
    con_printf("Speeds: %zu mapped by the baud table, %zu above 32767 written as 32767\n", c.baud_mapped,
               c.baud_capped);
  }
  con_printf("nodelist.fon: %zu lines", c.fon_lines);
  if (c.fon_left_out != 0) {
    // kFonLinesMax is the number of lines the host reads.
    con_printf(", %zu left out (the host reads %zu; the own region's come first)", c.fon_left_out,
               fido::kFonLinesMax);
  }
  con_write("\n");
  std::string files;
  // The names are joined with commas in the order the files were given to write_outputs.
  for (const std::string& name : written) files += (files.empty() ? "" : ", ") + name;
  con_printf("Written: %s\n", files.c_str());
}

}  // namespace nodexlat
