// Mail archive names: extensions replaced, bundle names from the clock, archive names.
#include "mailmgr/archive.h"

#include <gtest/gtest.h>

namespace zarv {

using namespace fido;

TEST(ReplaceExtension, LastComponentOnly) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {"/Hold/00640001.FLO", "HLO", "/Hold/00640001.HLO"},
      {"C:\\Hold\\00640001.OUT", "FLO", "C:\\Hold\\00640001.FLO"},
      {"/Hold.d/00640001", "DLO", "/Hold.d/00640001.DLO"},  // a dot in a directory is no extension
      {"C:00640001", "CLO", "C:00640001.CLO"},
      {"C:X.Y\\00640001", "CLO", "C:X.Y\\00640001.CLO"},
      {"name.", "FLO", "name.FLO"},
      {"a.b.c", "FLO", "a.FLO"},  // everything after the first dot of the name goes
      {"", "FLO", ".FLO"},
      {"/Hold/", "FLO", "/Hold/.FLO"},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_extension(c.path, c.extension), c.expected) << c.path;
}

TEST(BundleName, UpperCaseHexOfTheClockWithinOneByte) {
  EXPECT_EQ(bundle_packet_name({10, 20, 30, 0}), "0A141E00.PKT");
  EXPECT_EQ(bundle_packet_name({0, 0, 0, 99}), "00000063.PKT");
  EXPECT_EQ(bundle_packet_name({23, 59, 59, 255}), "173B3BFF.PKT");
  EXPECT_EQ(bundle_packet_name({23, 59, 59, 256}), "173B3B00.PKT");
}

TEST(ArchivePath, OwnAddressMinusTargetInSixteenBits) {
  const NodeAddress own{100, 5};
  EXPECT_EQ(archive_path("/Hold/", own, {100, 1}, 1), "/Hold/00000004.MO1");
  EXPECT_EQ(archive_path("/Hold/", own, {100, 9}, 0), "/Hold/0000fffc.MO0");
  EXPECT_EQ(archive_path("/Hold/", own, {200, 2}, 9), "/Hold/ff9c0003.MO9");
  EXPECT_EQ(archive_path("", {-32768, 0}, {32767, -32768}, 2), "00018000.MO2");
}

}  // namespace zarv
