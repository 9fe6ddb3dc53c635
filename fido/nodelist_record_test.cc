// Compiled nodelist records: decoding what the encoder wrote, at the edges of every field.
#include "fido/nodelist_record.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace fido {

namespace {

// Compares field by field so that a failure names the field, with `what` naming the case; the
// three texts are compared as whole buffers, so bytes after a text's end must also match.
void expect_same(const NodeEntry& a, const NodeEntry& b, const std::string& what) {
  EXPECT_EQ(a.node, b.node) << what;
  EXPECT_EQ(a.net, b.net) << what;
  EXPECT_EQ(a.cost, b.cost) << what;
  EXPECT_EQ(a.baud, b.baud) << what;
  EXPECT_EQ(a.name, b.name) << what;
  EXPECT_EQ(a.phone, b.phone) << what;
  EXPECT_EQ(a.city, b.city) << what;
  EXPECT_EQ(a.listed_cost, b.listed_cost) << what;
  EXPECT_EQ(a.hub, b.hub) << what;
  EXPECT_EQ(a.flags, b.flags) << what;
}

// An entry whose numbers all hold value and whose texts are as long as the revision keeps.
NodeEntry edge_entry(int revision, std::int16_t value, std::uint16_t flags) {
  // Revision 6 keeps longer name and city limits than revision 5 and adds listed_cost, hub and
  // flags.
  const bool rev6 = revision == 6;
  NodeEntry e;
  // The same value goes into all four numeric fields, so each edge value is tried in every
  // position at once.
  e.node = e.net = e.cost = e.baud = value;
  // The buffer size passed is the longest name plus one, and the text is exactly the longest name.
  put_text(e.name.data(), (rev6 ? kNameMax6 : kNameMax5) + 1, std::string(rev6 ? kNameMax6 : kNameMax5, 'N'));
  put_text(e.phone.data(), kPhoneMax + 1, std::string(kPhoneMax, 'P'));
  put_text(e.city.data(), (rev6 ? kCityMax6 : kCityMax5) + 1, std::string(rev6 ? kCityMax6 : kCityMax5, 'C'));
  // For revision 5 these three fields stay as NodeEntry sets them; the round trip needs that to
  // match what a revision-5 decode gives, which the second test expects to be 0.
  if (rev6) {
    e.listed_cost = e.hub = value;
    e.flags = flags;
  }
  return e;
}

}  // namespace

TEST(NodelistRecord, DecodesWhatWasEncodedAtEveryFieldEdge) {
  // Both ends of the signed 16-bit range, plus -1, -2 and 0, cover the sign and the all-ones and
  // all-zero byte patterns.
  const std::int16_t values[] = {-32768, -2, -1, 0, 32767};
  const std::uint16_t flags[] = {0, NODE_HUB | NODE_18_19, 0xffff};
  for (int revision : {5, 6}) {
    // Each revision's list begins with its header entry, so that entry must round-trip too.
    std::vector<NodeEntry> entries{header_entry(revision)};
    for (std::int16_t v : values) {
      // 5 values by 3 flag sets gives 15 entries per revision; for revision 5 the flags are
      // dropped, so some of these repeat.
      for (std::uint16_t f : flags) entries.push_back(edge_entry(revision, v, f));
    }
    // Texts one short of the longest, and empty.
    NodeEntry shorter = edge_entry(revision, 1, 0);
    // Zeroing the last character of the longest name leaves a name one byte short of the limit.
    shorter.name[(revision == 6 ? kNameMax6 : kNameMax5) - 1] = 0;
    shorter.city = {};
    entries.push_back(shorter);
    if (revision == 5) {
      // Password marks fill the city field to its last byte.
      NodeEntry marked = edge_entry(5, 7, 0);
      // The zero ends the city one byte early and '=' sits after it, so the round trip must keep a
      // byte that lies past the text's end.
      marked.city[kCityWidth5 - 2] = 0;
      marked.city[kCityWidth5 - 1] = '=';
      entries.push_back(marked);
    }
    for (const NodeEntry& e : entries) {
      // For revision 5 the flags shown are whatever edge_entry left, as it never sets them.
      const std::string what = "revision " + std::to_string(revision) + " value " + std::to_string(e.node) +
                               " flags " + std::to_string(e.flags);
      std::vector<std::uint8_t> sys(sys_record_size(revision));
      encode_sys_record(revision, e, sys.data());
      NodeEntry back;
      back.cost = 99;  // the decoder sets every field
      // The decoder writes into an entry whose cost is set beforehand, so a field it fails to set
      // shows up as a mismatch.
      decode_sys_record(revision, sys.data(), &back);
      expect_same(back, e, what);
      std::vector<std::uint8_t> again(sys.size());
      // Encoding the decoded entry must give back the same bytes, so decoding loses nothing the
      // encoder wrote.
      encode_sys_record(revision, back, again.data());
      EXPECT_EQ(again, sys) << what;

      std::uint8_t idx[kIdxEntrySize];
      // The index entry carries only node and net, so only those two are checked.
      encode_idx_entry(e, idx);
      NodeEntry index_back;
      decode_idx_entry(idx, &index_back);
      EXPECT_EQ(index_back.node, e.node) << what;
      EXPECT_EQ(index_back.net, e.net) << what;
    }
  }
}

TEST(NodelistRecord, DecodesFieldsFromTheirOffsetsAndKeepsTextsAsStored) {
  // A revision-6 record written by other software: texts without their zero byte, the
  // reserved bytes set.
  std::vector<std::uint8_t> sys(kSysRecordSize6, 0xee);
  // Each field is written at its own offset; every other byte, including the texts and the
  // reserved bytes, stays 0xee.
  put_i16le(sys.data() + kSysNodeOffset, 20);
  put_i16le(sys.data() + kSysNetOffset, 261);
  put_i16le(sys.data() + kSysCostOffset, -1);
  put_i16le(sys.data() + kSysBaudOffset, 9600);
  put_i16le(sys.data() + kSysListedCostOffset6, 32767);
  put_i16le(sys.data() + kSysHubOffset6, -32768);
  put_u16le(sys.data() + kSysFlagsOffset6, NODE_CM | NODE_HOST);
  NodeEntry e;
  decode_sys_record(6, sys.data(), &e);
  EXPECT_EQ(e.node, 20);
  EXPECT_EQ(e.net, 261);
  EXPECT_EQ(e.cost, -1);
  EXPECT_EQ(e.baud, 9600);
  EXPECT_EQ(e.listed_cost, 32767);
  EXPECT_EQ(e.hub, -32768);
  EXPECT_EQ(e.flags, NODE_CM | NODE_HOST);
  // A name with no zero byte in it decodes to its full width.
  EXPECT_EQ(get_text(e.name.data(), e.name.size()), std::string(kNameWidth6, '\xee'));
  EXPECT_EQ(get_text(e.phone.data(), e.phone.size()), std::string(kPhoneWidth, '\xee'));
  EXPECT_EQ(get_text(e.city.data(), kCityWidth6), std::string(kCityWidth6, '\xee'));
  // The city buffer is wider than the stored field, and the decoder ends the text with a zero
  // after kCityWidth6 bytes.
  EXPECT_EQ(e.city[kCityWidth6], 0);

  // Revision 5: a 20-byte name and the whole 40-byte city; no revision-6 fields.
  std::vector<std::uint8_t> sys5(kSysRecordSize5, 'x');
  // This decodes into the entry just filled from revision 6, so the zero checks below show that a
  // revision-5 decode clears listed_cost, hub and flags rather than leaving them as they were.
  decode_sys_record(5, sys5.data(), &e);
  EXPECT_EQ(get_text(e.name.data(), e.name.size()), std::string(kNameWidth5, 'x'));
  EXPECT_EQ(get_text(e.phone.data(), e.phone.size()), std::string(kPhoneWidth, 'x'));
  EXPECT_EQ(get_text(e.city.data(), e.city.size()), std::string(kCityWidth5, 'x'));
  EXPECT_EQ(e.listed_cost, 0);
  EXPECT_EQ(e.hub, 0);
  EXPECT_EQ(e.flags, 0);
}

}  // namespace fido
