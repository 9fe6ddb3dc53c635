// What a file is: told by its content first and by its name second.
#include "nodedump/file_kind.h"

#include "common/ascii.h"
#include "common/bytes.h"
#include "fido/archive_members.h"
#include "fido/byte_source.h"
#include "fido/holding_names.h"
#include "fido/nodelist_record.h"
#include "fido/outbound_rules.h"
#include "fido/packet.h"
#include "fido/packet_walk.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"
#include "fido/user_record.h"

namespace nodedump {
namespace {

bool ends_with(std::string_view name, std::string_view end) {
  return name.size() >= end.size() && ascii::same_letters(name.substr(name.size() - end.size()), end);
}

// The first user record's four set values.
bool looks_like_user_file(const std::uint8_t* head, std::size_t n, std::int64_t size) {
  if (size <= 0 || size % static_cast<std::int64_t>(fido::kUserRecordSize) != 0 || n < fido::kUserRecordSize) return false;
  const fido::UserRecordFields f = fido::decode_user_record(head);
  return f.word130 == fido::kUserWord130Value && f.word140 == fido::kUserWord140Value &&
         f.byte174 == fido::kUserByte174Value && f.byte175 == fido::kUserByte175Value;
}

// A packet header of type 2, followed by a message or the end marker.
bool looks_like_packet(const std::uint8_t* head, std::size_t n) {
  if (n < fido::kEmptyPacketSize) return false;
  if (get_u16le(head + fido::kPktTypeOffset) != fido::kPacketType) return false;
  const std::uint16_t first = get_u16le(head + fido::kPacketHeaderSize);
  return first == 0 || first == fido::kPackedMessageType;
}

// One packed message that fills the file (with or without an end marker after it).
bool looks_like_packed_message(const std::uint8_t* head, std::size_t n, std::int64_t size) {
  if (n < fido::kPackedFixedSize || get_u16le(head) != fido::kPackedMessageType) return false;
  if (size != static_cast<std::int64_t>(n)) return false;  // a small file, all in head
  const fido::PacketWalk walk = fido::walk_packed_messages(fido::ByteSource{-1, head, n}, 0, fido::WalkOptions{});
  if (walk.messages != 1) return false;
  return walk.at == size || (walk.end == fido::Walk::marker && walk.at + 2 == size);
}

// The four text fields each end within their widths, and the date reads as a date.
bool looks_like_stored_message(const std::uint8_t* head, std::size_t n) {
  if (n < fido::kStoredHeaderSize) return false;
  const std::size_t offsets[] = {fido::kFromUserOffset, fido::kToUserOffset, fido::kSubjectOffset};
  const std::size_t widths[] = {fido::kFromUserWidth, fido::kToUserWidth, fido::kSubjectWidth};
  for (std::size_t k = 0; k < 3; ++k) {
    if (get_text(head + offsets[k], widths[k]).size() >= widths[k]) return false;
  }
  const std::string date = get_text(head + fido::kDateOffset, fido::kDateWidth);
  std::size_t digits = 0;
  for (char c : date) digits += ascii::is_digit(c) ? 1u : 0u;
  return date.size() < fido::kDateWidth && digits >= 6 && date.find(':') != std::string::npos;
}

bool looks_like_parameter_file(const std::uint8_t* head, std::size_t n) {
  if (n < fido::kParameterFileSize || head[fido::kParamVersionOffset] != fido::kParamVersion) return false;
  return get_i16le(head + fido::kOwnTableOffset + fido::kOwnEntryNetOffset) > 0;
}

}  // namespace

FileKind kind_by_name(std::string_view name) {
  fido::NodeAddress address;
  std::string_view extension;
  if (fido::parse_holding_name(name, &address, &extension)) {
    switch (fido::holding_kind(extension)) {
      case fido::HoldingKind::packet:
        return FileKind::packet;
      case fido::HoldingKind::attach_list:
        return FileKind::attach_list;
      case fido::HoldingKind::request_list:
        return FileKind::request_list;
      case fido::HoldingKind::no_send:
        return ascii::upper(extension[2]) == 'T' ? FileKind::packet : FileKind::attach_list;
      case fido::HoldingKind::archive:
        return FileKind::mail_archive;
      case fido::HoldingKind::busy_flag:
        return FileKind::busy_flag;
      case fido::HoldingKind::other:
        break;
    }
  }
  if (ends_with(name, ".PKT")) return FileKind::packet;
  if (ends_with(name, ".MSG")) return FileKind::stored_message;
  if (ends_with(name, ".SYS")) return FileKind::nodelist_sys;
  if (ends_with(name, ".IDX")) return FileKind::nodelist_idx;
  if (ascii::same_letters(name, "USER.BBS")) return FileKind::user_file;
  if (ends_with(name, ".PRM")) return FileKind::parameter_file;
  if (ends_with(name, ".ARC") || ends_with(name, ".ZIP")) return FileKind::mail_archive;
  return FileKind::unknown;
}

FileKind file_kind(std::string_view name, const std::uint8_t* head, std::size_t n, std::int64_t size) {
  const FileKind by_name = kind_by_name(name);
  // Two weak signatures that could meet: the name decides between them.
  if (by_name == FileKind::packet && looks_like_packet(head, n)) return FileKind::packet;
  if (n > 0 && fido::archive_kind_of(head, n) != fido::ArchiveKind::none) return FileKind::mail_archive;
  if (fido::sys_header_revision(head, n) != 0) return FileKind::nodelist_sys;
  if (n >= fido::kIdxEntrySize && size % static_cast<std::int64_t>(fido::kIdxEntrySize) == 0 &&
      fido::idx_header_revision(head) != 0) {
    return FileKind::nodelist_idx;
  }
  if (looks_like_user_file(head, n, size)) return FileKind::user_file;
  if (looks_like_packet(head, n)) return FileKind::packet;
  if (looks_like_packed_message(head, n, size)) return FileKind::packed_message;
  if (looks_like_parameter_file(head, n)) return FileKind::parameter_file;
  // A stored message is told by its content only where its name says nothing else.
  if (by_name == FileKind::unknown && looks_like_stored_message(head, n)) return FileKind::stored_message;
  return by_name;
}

namespace {

bool is_nodelist_file(std::string_view name) {
  for (const char* known : {"NODELIST.SYS", "NODELIST.IDX", "NODELIST.BBS", "OVERSEAS.SYS", "OVERSEAS.IDX", "NODELIST.FON"}) {
    if (ascii::same_letters(name, known)) return true;
  }
  // NODELIST.nnn and NODEDIFF.nnn: the raw list and its diffs by the day of the year.
  constexpr std::size_t kStem = 8;
  if (name.size() != kStem + 4 || name[kStem] != '.') return false;
  const std::string_view stem = name.substr(0, kStem);
  if (!ascii::same_letters(stem, "NODELIST") && !ascii::same_letters(stem, "NODEDIFF")) return false;
  for (char c : name.substr(kStem + 1)) {
    if (!ascii::is_digit(c)) return false;
  }
  return true;
}

// A file a mailer received: a packet, a bundle of a day other than Monday (Monday's
// extensions are the holding area's mail archives), a partial file of a session.
bool is_received_file(std::string_view name) {
  if (ends_with(name, ".PKT") || ends_with(name, ".DT") || ends_with(name, ".HR")) return true;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  const std::string_view day = name.substr(dot + 1, 2);
  for (const char* d : {"TU", "WE", "TH", "FR", "SA", "SU"}) {
    if (ascii::same_letters(day, d)) return true;
  }
  return false;
}

// A file of the outbound: what Zarv and the mailer leave for a node.
bool is_outbound_file(std::string_view name) {
  fido::NodeAddress address;
  std::string_view extension;
  if (!fido::parse_holding_name(name, &address, &extension)) return false;
  const fido::HoldingKind kind = fido::holding_kind(extension);
  return kind != fido::HoldingKind::archive && kind != fido::HoldingKind::other;
}

}  // namespace

DirectoryKind directory_kind(const std::vector<std::string>& names) {
  bool nodelist = false, received = false, outbound = false;
  for (const std::string& name : names) {
    if (fido::message_number(name) > 0 && ends_with(name, ".MSG")) return DirectoryKind::message_path;
    nodelist = nodelist || is_nodelist_file(name);
    received = received || is_received_file(name);
    outbound = outbound || is_outbound_file(name);
  }
  if (nodelist) return DirectoryKind::nodelist_directory;
  if (received && !outbound) return DirectoryKind::inbound;
  return DirectoryKind::holding_area;
}

const char* directory_kind_text(DirectoryKind kind) {
  switch (kind) {
    case DirectoryKind::message_path:
      return "message path";
    case DirectoryKind::nodelist_directory:
      return "nodelist directory";
    case DirectoryKind::inbound:
      return "inbound";
    case DirectoryKind::holding_area:
      return "holding area";
  }
  return "";
}

}  // namespace nodedump
