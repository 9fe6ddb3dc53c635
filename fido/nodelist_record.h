// The compiled nodelist: node entries, the SYS record of each revision and the IDX entry,
// encoded and decoded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fido {

// Record file, revision 5 (108 bytes):      Record file, revision 6 (128 bytes):
//   OFFSET SIZE FIELD                          OFFSET SIZE FIELD
//     0     2   node                             0     2   node
//     2     2   net                              2     2   net
//     4     2   cost                             4     2   cost
//     6     2   baud                             6     2   baud
//     8    20   name  (at most 18 characters)    8    35   name  (at most 33 characters)
//    28    40   phone (at most 38 characters)   43    40   phone (at most 38 characters)
//    68    40   city  (at most 38 characters,   83    30   city  (at most 28 characters)
//                      then the password marks) 113     7   reserved, zero
//                                               120     2   listed_cost
//                                               122     2   hub
//                                               124     2   reserved, zero
//                                               126     2   flags
// Index file, both revisions: one 4-byte entry per record, in the same order:
//     0     2   node
//     2     2   net
// All numbers are signed 16-bit, low byte first; text fields end in zero bytes.
constexpr std::size_t kSysRecordSize5 = 108;
constexpr std::size_t kSysRecordSize6 = 128;
constexpr std::size_t kIdxEntrySize = 4;

constexpr std::size_t kSysNodeOffset = 0;
constexpr std::size_t kSysNetOffset = 2;
constexpr std::size_t kSysCostOffset = 4;
constexpr std::size_t kSysBaudOffset = 6;
constexpr std::size_t kSysNameOffset = 8;

constexpr std::size_t kNameWidth5 = 20;
constexpr std::size_t kSysPhoneOffset5 = 28;
constexpr std::size_t kSysCityOffset5 = 68;
constexpr std::size_t kCityWidth5 = 40;

constexpr std::size_t kNameWidth6 = 35;
constexpr std::size_t kSysPhoneOffset6 = 43;
constexpr std::size_t kSysCityOffset6 = 83;
constexpr std::size_t kCityWidth6 = 30;
constexpr std::size_t kSysListedCostOffset6 = 120;
constexpr std::size_t kSysHubOffset6 = 122;
constexpr std::size_t kSysFlagsOffset6 = 126;

constexpr std::size_t kPhoneWidth = 40;

constexpr std::size_t kIdxNodeOffset = 0;
constexpr std::size_t kIdxNetOffset = 2;

// Longest texts a revision keeps (two less than the field widths).
constexpr std::size_t kNameMax5 = 18;
constexpr std::size_t kNameMax6 = 33;
constexpr std::size_t kPhoneMax = 38;
constexpr std::size_t kCityMax5 = 38;
constexpr std::size_t kCityMax6 = 28;

// Bits of the revision-6 flags word.
constexpr std::uint16_t NODE_HUB = 0x0001;
constexpr std::uint16_t NODE_HOST = 0x0002;
constexpr std::uint16_t NODE_REGION = 0x0004;
constexpr std::uint16_t NODE_UNPUBLISHED = 0x0010;
constexpr std::uint16_t NODE_CM = 0x0040;
constexpr std::uint16_t NODE_09 = 0x0080;
constexpr std::uint16_t NODE_02 = 0x0100;
constexpr std::uint16_t NODE_18_19 = 0x0200;

// One node entry. The text fields are kept at their widest (revision-6 name, revision-5
// city) and zero-filled; each record takes its own width of them.
struct NodeEntry {
  std::int16_t node = 0;
  std::int16_t net = 0;
  std::int16_t cost = 0;
  std::int16_t baud = 0;
  std::array<std::uint8_t, kNameWidth6> name{};
  std::array<std::uint8_t, kPhoneWidth> phone{};
  std::array<std::uint8_t, kCityWidth5> city{};
  std::int16_t listed_cost = 0;
  std::int16_t hub = 0;
  std::uint16_t flags = 0;
};

// Size of a SYS record of the revision (5 or 6).
std::size_t sys_record_size(int revision);

// The header record of the revision: SYS record 0 and IDX entry 0 of every compiled list.
NodeEntry header_entry(int revision);

// Encodes the SYS record of the revision into out (sys_record_size(revision) bytes).
void encode_sys_record(int revision, const NodeEntry& entry, std::uint8_t* out);

// Encodes the IDX entry (node, then net) into out (kIdxEntrySize bytes).
void encode_idx_entry(const NodeEntry& entry, std::uint8_t* out);

// Decodes the SYS record of the revision (sys_record_size(revision) bytes) into *entry.
// Each text field is copied whole, as stored (a field without a zero byte stays so: read
// it with get_text and its width); the reserved bytes are not kept. Revision 5 leaves
// listed_cost, hub and flags 0.
void decode_sys_record(int revision, const std::uint8_t* bytes, NodeEntry* entry);

// Decodes an IDX entry (kIdxEntrySize bytes) into entry->node and entry->net.
void decode_idx_entry(const std::uint8_t* bytes, NodeEntry* entry);

// The revision a header record names (its node 5 or 6, its net -1 and the phone text of that
// revision), or 0 when the bytes are no header record. bytes holds size bytes of the record.
int sys_header_revision(const std::uint8_t* bytes, std::size_t size);
// The revision a header IDX entry names (node 5 or 6, net -1), or 0.
int idx_header_revision(const std::uint8_t* bytes);

// What a revision-5 city field holds after its text: "!" and a password, "=" alone, or
// nothing (zero bytes); anything else is other.
enum class PasswordMark { none, password, equals, other };
PasswordMark city_password_mark(const NodeEntry& entry, std::string* password);

}  // namespace fido
