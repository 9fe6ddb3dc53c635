// Helpers shared by the NIMBnode end-to-end tests: the banner, the statistics lines, runs
// in a directory and compiled records built byte by byte.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace nodecomp_e2e {

inline const std::string kBanner =
    "NIMBnode [1.4.4] nodelist compiler for Nimb-Board; made by the Nimb node tools team.\r\n";

inline std::string stats(int entries, int hubs, int nets, int regions, int countries, int skipped) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "Entries     %5d\r\nHubs        %5d\r\nNets        %5d\r\nRegions     %5d\r\n"
                "Countries   %5d\r\nSkipped     %5d\r\n",
                entries, hubs, nets, regions, countries, skipped);
  return buf;
}

inline e2e::RunResult nimbnode(const e2e::TempDir& dir, const std::vector<std::string>& args, int revision = 5,
                               bool unprivileged = false) {
  e2e::RunOptions options;
  options.cwd = dir.path;
  options.unprivileged = unprivileged;
  return e2e::run(revision == 6 ? "NIMBnode-rev6" : "NIMBnode", args, options);
}

// One compiled entry as the host reads it.
struct Rec {
  int node = 0, net = 0, cost = 0, baud = 0;
  std::string name, phone;
  std::string city;  // revision 5: the whole 40-byte field may be given (password marks)
  int hub = 0;       // revision 6
  int flags = 0;     // revision 6
};

inline std::string le16(int v) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(v & 0xff);
  s[1] = static_cast<char>((v >> 8) & 0xff);
  return s;
}

inline std::string field(const std::string& text, std::size_t width) {
  std::string s = text;
  s.resize(width, '\0');
  return s;
}

inline std::string idx(const Rec& r) { return le16(r.node) + le16(r.net); }

inline std::string sys5(const Rec& r) {
  return le16(r.node) + le16(r.net) + le16(r.cost) + le16(r.baud) + field(r.name, 20) + field(r.phone, 40) +
         field(r.city, 40);
}

inline std::string sys6(const Rec& r) {
  return le16(r.node) + le16(r.net) + le16(r.cost) + le16(r.baud) + field(r.name, 35) + field(r.phone, 40) +
         field(r.city, 30) + std::string(7, '\0') + le16(r.cost) + le16(r.hub) + le16(0) + le16(r.flags);
}

inline Rec header(int revision) {
  Rec h;
  h.node = revision;
  h.net = -1;
  h.name = "Nimb";
  h.phone = revision == 6 ? "! Rev.6" : "! Rev.5";
  h.city = "from The KILN of Tevisk";
  return h;
}

// The index and record files of a compiled list of these entries, header first.
inline std::string idx_file(int revision, const std::vector<Rec>& recs) {
  std::string s = idx(header(revision));
  for (const Rec& r : recs) s += idx(r);
  return s;
}

inline std::string sys_file(int revision, const std::vector<Rec>& recs) {
  std::string s = revision == 6 ? sys6(header(revision)) : sys5(header(revision));
  for (const Rec& r : recs) s += revision == 6 ? sys6(r) : sys5(r);
  return s;
}

}  // namespace nodecomp_e2e
