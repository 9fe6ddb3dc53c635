// The state of one run of NIMBxlat: the options, the operator's control file, the inputs
// found, the list reached through the diffs, its translation and the summary's counts. The
// run sequence owns one XlatState; each phase takes it (or the parts it needs) by pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fido/node_address.h"
#include "fido/raw_nodelist.h"

namespace nodexlat {

// Exit statuses.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 1;    // usage or control-file error
constexpr int kExitInput = 2;    // an input that cannot be read or is no list, diff or archive of one
constexpr int kExitCrc = 3;      // a CRC mismatch
constexpr int kExitDiff = 4;     // diffs that do not chain or do not apply
constexpr int kExitOutput = 5;   // an output that cannot be written
constexpr int kExitLocked = 6;   // another run held the output directory too long
constexpr int kExitNothingNew = 7;  // the list reached is the one translated last time

constexpr char kProgram[] = "NIMBxlat";

// The command line.
struct Options {
  std::string control_file = "NIMBXLAT.CTL";  // -c
  std::string output_dir = ".";               // -o
  bool accept_crc_mismatch = false;           // -k
  bool again = false;                         // -a: translate a list translated before
  std::string log_path;                       // -l
  bool help = false;                          // --help
  bool version = false;                       // --version
  std::vector<std::string> inputs;
};

// What becomes of Hold and Down nodes and of IP-only phones.
enum class Policy { unpublished, keep, drop };

// A zone, a region of a zone or a net of a zone that the translation keeps.
struct KeepArea {
  enum class Kind { zone, region, net } kind = Kind::zone;
  int zone = 0;
  int number = 0;  // the region or net
};

// One dial rule: a listed phone that starts with prefix gets replacement in its place.
struct DialRule {
  std::string prefix;
  std::string replacement;
  std::int16_t cost = 0;
};

// A listed speed is read up to this size; a larger one makes its line malformed.
constexpr std::int64_t kBaudListedMax = 1000000000;

struct BaudMapping {
  std::int64_t listed = 0;
  std::int16_t written = 0;
};

// The operator's control file.
struct Control {
  fido::NodeAddress own;              // zone, net and node
  std::vector<KeepArea> keep;         // empty: the own zone
  std::vector<DialRule> dial;         // first match wins
  bool has_default_rule = false;
  DialRule default_rule;              // its prefix is empty: its replacement goes in front
  std::int16_t unpublished_cost = 0;
  std::vector<BaudMapping> baud_map;
  Policy hold = Policy::unpublished;
  Policy down = Policy::drop;
  Policy ip_only = Policy::unpublished;
};

// One input file: a raw list or a nodediff, plain or the one member of an archive.
struct InputFile {
  std::string name;    // as reported: the path, or "ARCHIVE: MEMBER"
  std::string path;
  std::string member;  // empty for a plain file
  fido::RawKind kind = fido::RawKind::neither;
  std::string first_line;       // a list's header line, or the header line a diff applies to
  fido::NodelistHeader header;  // read from first_line
  bool used = false;            // applied (diffs)
};

// The lines of the list being translated, and the texts they are views into.
struct CurrentList {
  std::deque<std::string> texts;  // never moved, so that the views stay good
  std::vector<std::string_view> lines;
  std::string name;               // as messages name it: the base's file, or "the list made by DIFF"
  std::string base;               // the file of the base list
  std::vector<std::string> diffs; // the diffs applied, in their order
  fido::NodelistHeader header;
  bool verified = false;          // its CRC matched its header
};

// Line numbers of a kind of dropped line, for the summary.
struct LineList {
  std::size_t count = 0;
  std::vector<std::size_t> first;  // the first few line numbers
};

// What the translation wrote and dropped.
struct Counts {
  std::size_t entries = 0;  // lines of NODELIST.BBS
  std::size_t countries = 0, regions = 0, nets = 0, hubs = 0, nodes = 0;
  std::size_t pvt = 0, hold = 0, unpublished = 0, ip_only = 0;
  std::size_t down_dropped = 0, hold_dropped = 0, ip_only_dropped = 0;
  std::size_t outside = 0;  // entries of zones, regions and nets not kept
  std::size_t baud_mapped = 0, baud_capped = 0;
  LineList points, error_comments, unknown_keywords, malformed, not_numbers;
  std::size_t fon_lines = 0, fon_left_out = 0;
  bool own_net_found = false;
};

struct XlatState {
  Options options;
  Control control;
  std::vector<InputFile> inputs;
  CurrentList list;
  std::string bbs;      // NODELIST.BBS
  std::string fon;      // nodelist.fon
  std::string raw_name; // the updated raw list's name, empty when none is written
  Counts counts;
};

}  // namespace nodexlat
