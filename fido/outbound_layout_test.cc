// The outbound layout: where a node's files lie, and what a directory's names stand for.
#include "fido/outbound_layout.h"

#include <string>

#include <gtest/gtest.h>

#include "common/dosfs.h"
#include "tests/support/scratch.h"

namespace fido {

TEST(OutboundLayout, WhereANodesFilesLie) {
  scratch::Dir d;
  scratch::make_dir(d / "outb");
  dos::forget_directories();
  const OutboundLayout zoned = outbound_layout(d / "outb/", 1);
  const OutboundLayout unzoned = outbound_layout(d / "outb/", 0);
  struct Case {
    const OutboundLayout* layout;
    NodeAddress node;
    std::string directory;  // after the scratch directory
    NodeAddress files;
    bool point_directory;
  };
  const Case cases[] = {
      {&unzoned, {261, 5, 2, 3}, "/outb/", {261, 5}, false},         // one outbound, no points
      {&zoned, {261, 5, 0, 0}, "/outb/", {261, 5}, false},           // no zone: the own zone
      {&zoned, {261, 5, 1, 0}, "/outb/", {261, 5}, false},
      {&zoned, {5020, 9, 2, 0}, "/outb.002/", {5020, 9}, false},
      {&zoned, {5020, 9, 4096, 0}, "/outb.1000/", {5020, 9}, false},  // four digits above 4095
      {&zoned, {261, 220, 1, 3}, "/outb/010500dc.pnt/", {0, 3}, true},
      {&zoned, {5020, 9, 2, 7}, "/outb.002/139c0009.pnt/", {0, 7}, true},
  };
  for (const Case& c : cases) {
    const NodePlace place = node_place(*c.layout, c.node);
    EXPECT_EQ(place.directory, d.path + c.directory) << address_text(c.node);
    EXPECT_EQ(place.files, c.files) << address_text(c.node);
    EXPECT_EQ(place.point_directory, c.point_directory) << address_text(c.node);
  }
}

TEST(OutboundLayout, WhatADirectorysNamesStandFor) {
  scratch::Dir d;
  scratch::make_dir(d / "outb");
  scratch::make_dir(d / "outb.002");
  scratch::make_dir(d / "outb.002/139c0009.pnt");
  scratch::make_dir(d / "other.003");
  dos::forget_directories();
  struct Case {
    std::string dir;
    std::int16_t zone;
    bool points;
    NodeAddress named, stands_for;
  };
  const Case cases[] = {
      {"outb/", 0, false, {261, 5}, {261, 5, 0, 0}},  // the holding area: its zone is not told
      {"outb.002/", 2, false, {5020, 9}, {5020, 9, 2, 0}},
      {"outb.002/139c0009.pnt/", 2, true, {0, 7}, {5020, 9, 2, 7}},
      {"other.003/", 0, false, {1, 2}, {1, 2, 0, 0}},  // no "other" beside it: no zone outbound
  };
  for (const Case& c : cases) {
    const OutboundDirectory place = outbound_directory_of(d / c.dir);
    EXPECT_EQ(place.zone, c.zone) << c.dir;
    EXPECT_EQ(place.points, c.points) << c.dir;
    EXPECT_EQ(address_in(place, c.named), c.stands_for) << c.dir;
  }
}

}  // namespace fido
