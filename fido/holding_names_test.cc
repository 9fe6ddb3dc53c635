// Holding-area names and the node address texts.
#include "fido/holding_names.h"

#include <gtest/gtest.h>

namespace fido {

// Net 100 is 0x0064 and node 5 is 0x0005, so every node name here has the stem "00640005". The
// flavour picks the extension: crash gives ".CUT" and attach letter C ("CLO"), normal gives F
// ("FLO").
TEST(HoldingNames, BuildsEveryNameFromHexDigits) {
  const NodeAddress a{100, 5};
  EXPECT_EQ(packet_name("H/", a, kFlavourCrash), "H/00640005.CUT");
  EXPECT_EQ(attach_list_name("H/", a, attach_letter(kFlavourCrash)), "H/00640005.CLO");
  EXPECT_EQ(attach_list_name("H/", a, attach_letter(kFlavourNormal)), "H/00640005.FLO");
  EXPECT_EQ(normal_packet_name("H/", a), "H/00640005.OUT");
  EXPECT_EQ(normal_attach_list_name("H/", a), "H/00640005.FLO");
  EXPECT_EQ(request_list_name("H/", a), "H/00640005.REQ");
  // Message numbers are written in unpadded decimal, unlike the hex stems of node names: 12 gives
  // "12.MSG", not "0000000c".
  EXPECT_EQ(message_name("M/", 12), "M/12.MSG");
  EXPECT_EQ(all_messages_pattern("M/"), "M/*.MSG");
}

// A negative part is written as the four hex digits of its 16-bit pattern (-1 gives ffff, -32768
// gives 8000). The console form keeps the signed decimal, and its column widths are only minimums.
TEST(HoldingNames, NegativeAndBoundaryNumbersUseTwosComplement) {
  struct Case {
    NodeAddress address;
    const char* hex;
    const char* console;
  };
  // The case 32767/0 shows that a net of five characters is not cut to its four columns, so the
  // slash moves right.
  const Case cases[] = {
      {{-1, 5}, "ffff0005", "  -1/5   "},   {{100, -1}, "0064ffff", " 100/-1  "},
      {{-2, -32768}, "fffe8000", "  -2/-32768"}, {{32767, 0}, "7fff0000", "32767/0   "},
      {{0, 0}, "00000000", "   0/0   "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(address_hex(c.address), c.hex);
    EXPECT_EQ(console_address(c.address), c.console);
  }
}

// The zone is appended as lower-case hex of at least three digits (46 gives ".02e", 4096 gives
// ".1000"). Trailing slashes or backslashes are dropped first, and the result always ends in '/'.
// A path with no last name to extend ("/", "./", "../", "") gives an empty string.
TEST(HoldingNames, ZoneOutboundsBesideTheHoldingArea) {
  struct Case {
    const char* holding;
    int zone;
    const char* outbound;
  };
  const Case cases[] = {
      {"/var/spool/ftn/outb/", 2, "/var/spool/ftn/outb.002/"},
      {"/var/spool/ftn/outb", 2, "/var/spool/ftn/outb.002/"},
      {"/Spool/OutBound//", 46, "/Spool/OutBound.02e/"},
      {"out/", 4095, "out.fff/"},
      {"out/", 4096, "out.1000/"},
      {"out/", 32767, "out.7fff/"},
      {"C:\\MAIL\\OUT\\", 3, "C:\\MAIL\\OUT.003/"},
      {"/", 2, ""},
      {"./", 2, ""},
      {"../", 2, ""},
      {"", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zone_outbound(c.holding, c.zone), c.outbound) << c.holding;

  // Only names that zone_outbound could have written are accepted, apart from hex case. That rules
  // out two digits, a padded four ("0fff"), zone 0, values past 32767, another base or its case,
  // and any suffix.
  int zone = 0;
  EXPECT_TRUE(parse_zone_outbound("outb", "outb.002", &zone));
  EXPECT_EQ(zone, 2);
  EXPECT_TRUE(parse_zone_outbound("outb", "outb.02E", &zone));
  EXPECT_EQ(zone, 46);
  EXPECT_TRUE(parse_zone_outbound("outb", "outb.1000", &zone));
  EXPECT_EQ(zone, 4096);
  for (const char* other : {"outb", "outb.", "outb.02", "outb.0fff", "outb.000", "outb.00g", "outb.10000", "outbx002",
                            "Outb.002", "inb.002", "outb.002.tmp"}) {
    EXPECT_FALSE(parse_zone_outbound("outb", other, &zone)) << other;
  }
}

// Net 104 is 0x68 and node 36 is 0x24, which give the directory stem. Files inside use
// point_files_address, whose stem is net 0 with the point as node: point 45 gives "0000002d", and
// point 32767 gives "00007fff" whatever the node is.
TEST(HoldingNames, PointDirectoriesAndTheirFiles) {
  const NodeAddress point{104, 36, 2, 45};
  const std::string dir = point_directory("out.002/", point);
  EXPECT_EQ(dir, "out.002/00680024.pnt/");
  EXPECT_EQ(packet_name(dir, point_files_address(point), kFlavourNormal), "out.002/00680024.pnt/0000002d.OUT");
  EXPECT_EQ(busy_flag_name(dir, point_files_address(point)), "out.002/00680024.pnt/0000002d.bsy");
  EXPECT_EQ(address_hex(point_files_address({1, 1, 1, 32767})), "00007fff");
}

// Eight hex digits in either case ("FFFF" reads as net -1), a dot and an extension are needed. The
// extension comes back as written, with its case kept.
TEST(ParseHoldingName, OnlyNodeNames) {
  NodeAddress a;
  std::string_view ext;
  ASSERT_TRUE(parse_holding_name("FFFF0064.out", &a, &ext));
  EXPECT_EQ(a.net, -1);
  EXPECT_EQ(a.node, 100);
  EXPECT_EQ(ext, "out");
  EXPECT_FALSE(parse_holding_name("readme.txt", &a, &ext));
  EXPECT_FALSE(parse_holding_name("0064000g.OUT", &a, &ext));
  EXPECT_FALSE(parse_holding_name("00640001.OU", &a, &ext));
  EXPECT_FALSE(parse_holding_name("00640001OUT", &a, &ext));
}

// ".PKT" and ".BND" names need exactly eight hex digits before them. A base followed by
// ".<digits>.tmp", ".merge", ".<digits>.old" or ".swap" is in progress, but "NODELIST.x.old" is
// not, since x is no number.
TEST(HoldingNames, InProgressNames) {
  struct Case {
    const char* name;
    bool in_progress, bundle_packet, bundle_record;
  };
  const Case cases[] = {
      {"0A141E00.PKT", true, true, false},   {"0a141e00.pkt", true, true, false},
      {"0A141E00.BND", true, false, true},   {"0A141E0G.PKT", false, false, false},
      {"0A141E0.PKT", false, false, false},  {"00640001.OUT.77.tmp", true, false, false},
      {"00640001.NOT.merge", true, false, false}, {"00640001.OUT", false, false, false},
      {"NODELIST.SYS.77.old", true, false, false}, {"NODELIST.SYS.swap", true, false, false},
      {"NODELIST.OLD", false, false, false},     {"NODELIST.x.old", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_in_progress_name(c.name), c.in_progress) << c.name;
    EXPECT_EQ(is_bundle_packet_name(c.name), c.bundle_packet) << c.name;
    EXPECT_EQ(is_bundle_record_name(c.name), c.bundle_record) << c.name;
  }
  // Each of the four clock fields becomes two upper-case hex digits: 10, 20, 30, 255 give 0A 14 1E
  // FF, and 23, 59, 59, 99 give 17 3B 3B 63.
  EXPECT_EQ(bundle_packet_name(BundleClock{10, 20, 30, 255}), "0A141EFF.PKT");
  EXPECT_EQ(bundle_record_name(BundleClock{23, 59, 59, 99}), "173B3B63.BND");
  EXPECT_EQ(archive_work_directory("H/"), "H/.archiving/");
}

// Only "<base>.<pid>.tmp" or ".old" (either case) parses. The base must not be empty, and the pid
// must be decimal digits, not 0, and not eleven digits long. The ".swap" name holds no pid.
TEST(HoldingNames, RunNamesGiveTheirFileAndProcess) {
  struct Case {
    const char* name;
    bool parsed;
    const char* base;
    long pid;
  };
  const Case cases[] = {
      {"NODELIST.SYS.1234.tmp", true, "NODELIST.SYS", 1234}, {"nodelist.fon.9.OLD", true, "nodelist.fon", 9},
      {"NODELIST.SYS.swap", false, "", 0},  {"NODELIST.SYS.12a.tmp", false, "", 0},
      {"NODELIST.SYS..tmp", false, "", 0},  {".5.tmp", false, "", 0},
      {"X.0.tmp", false, "", 0},            {"X.12345678901.tmp", false, "", 0},
      {"tmp", false, "", 0},                {".tmp", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string_view base;
    long pid = 0;
    EXPECT_EQ(parse_run_name(c.name, &base, &pid), c.parsed) << c.name;
    if (c.parsed) {
      EXPECT_EQ(base, c.base) << c.name;
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
  EXPECT_EQ(previous_name("D/NODELIST.IDX", 42), "D/NODELIST.IDX.42.old");
  EXPECT_EQ(swap_record_name("D/NODELIST.SYS"), "D/NODELIST.SYS.swap");
}

}  // namespace fido
