// SYS records and IDX entries, byte by byte, both ways.
#include "fido/nodelist_record.h"

#include <cstring>
#include <string>

#include "common/bytes.h"

namespace fido {

namespace {

// Only node, net and the phone text are compared when a header is recognised. The name and city
// are written but not checked.
constexpr char kHeaderName[] = "Nimb";
constexpr char kHeaderPhone5[] = "! Rev.5";
constexpr char kHeaderPhone6[] = "! Rev.6";
constexpr char kHeaderCity[] = "from The KILN of Tevisk";

// The four numbers sit at the same offsets in both revisions, so both revisions share these
// helpers.
void put_numbers(const NodeEntry& entry, std::uint8_t* out) {
  put_i16le(out + kSysNodeOffset, entry.node);
  put_i16le(out + kSysNetOffset, entry.net);
  put_i16le(out + kSysCostOffset, entry.cost);
  put_i16le(out + kSysBaudOffset, entry.baud);
}

void get_numbers(const std::uint8_t* bytes, NodeEntry* entry) {
  entry->node = get_i16le(bytes + kSysNodeOffset);
  entry->net = get_i16le(bytes + kSysNetOffset);
  entry->cost = get_i16le(bytes + kSysCostOffset);
  entry->baud = get_i16le(bytes + kSysBaudOffset);
}

}  // namespace

// Any revision other than 6 gets the revision-5 size.
std::size_t sys_record_size(int revision) { return revision == 6 ? kSysRecordSize6 : kSysRecordSize5; }

// The header marks itself by net -1 and by a node equal to the revision.
NodeEntry header_entry(int revision) {
  NodeEntry entry;
  entry.node = static_cast<std::int16_t>(revision);
  entry.net = -1;
  put_text(entry.name.data(), entry.name.size(), kHeaderName);
  put_text(entry.phone.data(), entry.phone.size(), revision == 6 ? kHeaderPhone6 : kHeaderPhone5);
  put_text(entry.city.data(), entry.city.size(), kHeaderCity);
  return entry;
}

void encode_sys_record(int revision, const NodeEntry& entry, std::uint8_t* out) {
  // Zeroing the whole record first leaves the reserved bytes and every text field's last byte at
  // 0.
  std::memset(out, 0, sys_record_size(revision));
  put_numbers(entry, out);
  if (revision == 6) {
    // The texts are at most two less than their widths, so the field's last byte stays 0.
    std::memcpy(out + kSysNameOffset, entry.name.data(), kNameWidth6 - 1);
    std::memcpy(out + kSysPhoneOffset6, entry.phone.data(), kPhoneWidth - 1);
    std::memcpy(out + kSysCityOffset6, entry.city.data(), kCityWidth6 - 1);
    put_i16le(out + kSysListedCostOffset6, entry.listed_cost);
    put_i16le(out + kSysHubOffset6, entry.hub);
    put_u16le(out + kSysFlagsOffset6, entry.flags);
    return;
  }
  // Only the first 20 bytes of the 35-byte name array are stored, and the last of those is left at
  // 0.
  std::memcpy(out + kSysNameOffset, entry.name.data(), kNameWidth5 - 1);
  std::memcpy(out + kSysPhoneOffset5, entry.phone.data(), kPhoneWidth - 1);
  // The whole city field: the password marks may fill it to its last byte.
  std::memcpy(out + kSysCityOffset5, entry.city.data(), kCityWidth5);
}

void encode_idx_entry(const NodeEntry& entry, std::uint8_t* out) {
  put_i16le(out + kIdxNodeOffset, entry.node);
  put_i16le(out + kIdxNetOffset, entry.net);
}

void decode_sys_record(int revision, const std::uint8_t* bytes, NodeEntry* entry) {
  *entry = NodeEntry{};
  get_numbers(bytes, entry);
  if (revision == 6) {
    // Whole field widths are copied, the last byte included, unlike in encoding.
    std::memcpy(entry->name.data(), bytes + kSysNameOffset, kNameWidth6);
    std::memcpy(entry->phone.data(), bytes + kSysPhoneOffset6, kPhoneWidth);
    std::memcpy(entry->city.data(), bytes + kSysCityOffset6, kCityWidth6);
    entry->listed_cost = get_i16le(bytes + kSysListedCostOffset6);
    entry->hub = get_i16le(bytes + kSysHubOffset6);
    entry->flags = get_u16le(bytes + kSysFlagsOffset6);
    return;
  }
  std::memcpy(entry->name.data(), bytes + kSysNameOffset, kNameWidth5);
  std::memcpy(entry->phone.data(), bytes + kSysPhoneOffset5, kPhoneWidth);
  std::memcpy(entry->city.data(), bytes + kSysCityOffset5, kCityWidth5);
}

void decode_idx_entry(const std::uint8_t* bytes, NodeEntry* entry) {
  entry->node = get_i16le(bytes + kIdxNodeOffset);
  entry->net = get_i16le(bytes + kIdxNetOffset);
}

int sys_header_revision(const std::uint8_t* bytes, std::size_t size) {
  // Revision 5 is tried first, on its first 108 bytes. A revision-6 header has node 6, so it fails
  // the revision-5 test and is caught on the second pass.
  for (int revision : {5, 6}) {
    if (size < sys_record_size(revision)) continue;
    NodeEntry entry;
    decode_sys_record(revision, bytes, &entry);
    const NodeEntry header = header_entry(revision);
    if (entry.node == header.node && entry.net == header.net &&
        get_text(entry.phone.data(), entry.phone.size()) == get_text(header.phone.data(), header.phone.size())) {
      return revision;
    }
  }
  return 0;
}

int idx_header_revision(const std::uint8_t* bytes) {
  NodeEntry entry;
  decode_idx_entry(bytes, &entry);
  // An IDX entry holds only node and net, so these are all that can be checked.
  return entry.net == -1 && (entry.node == 5 || entry.node == 6) ? entry.node : 0;
}

PasswordMark city_password_mark(const NodeEntry& entry, std::string* password) {
  std::size_t at = 0;
  while (at < kCityWidth5 && entry.city[at] != 0) ++at;
  while (at < kCityWidth5 && entry.city[at] == 0) ++at;
  if (at == kCityWidth5) return PasswordMark::none;
  if (entry.city[at] == '=') return PasswordMark::equals;
  if (entry.city[at] != '!') return PasswordMark::other;
  // The password runs to the end of the field. A null password pointer just classifies the mark.
  if (password) *password = get_text(entry.city.data() + at + 1, kCityWidth5 - at - 1);
  return PasswordMark::password;
}

}  // namespace fido
