// Stored messages: the 190-byte header that the host writes in front of each message text.
//
// Offset Width Field
//   0     36   from user name, NUL-terminated
//  36     36   to user name, NUL-terminated
//  72     72   subject, NUL-terminated
// 144     20   date and time text, NUL-terminated (0xFF in its last byte: numeric form)
// 164      2   times read
// 166      2   destination node
// 168      2   origin node
// 170      2   cost
// 172      2   origin net
// 174      2   destination net
// 176      8   fill
// 184      2   reply-to
// 186      2   attribute word
// 188      2   next reply
// The message text follows and ends at its first NUL or at the end of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fido/node_address.h"

namespace fido {

constexpr std::size_t kStoredHeaderSize = 190;
constexpr std::size_t kFromUserOffset = 0;
constexpr std::size_t kFromUserWidth = 36;
constexpr std::size_t kToUserOffset = 36;
constexpr std::size_t kToUserWidth = 36;
constexpr std::size_t kSubjectOffset = 72;
constexpr std::size_t kSubjectWidth = 72;
constexpr std::size_t kDateOffset = 144;
constexpr std::size_t kDateWidth = 20;
constexpr std::size_t kTimesReadOffset = 164;
constexpr std::size_t kDestNodeOffset = 166;
constexpr std::size_t kOrigNodeOffset = 168;
constexpr std::size_t kMsgCostOffset = 170;  // (kSysCostOffset is the compiled nodelist's)
constexpr std::size_t kOrigNetOffset = 172;
constexpr std::size_t kDestNetOffset = 174;
constexpr std::size_t kReplyToOffset = 184;
constexpr std::size_t kAttributeOffset = 186;
constexpr std::size_t kAttributeWidth = 2;
constexpr std::size_t kNextReplyOffset = 188;

// Attribute bits.
constexpr std::uint16_t kAttrPrivate = 0x0001;
constexpr std::uint16_t kAttrCrash = 0x0002;
constexpr std::uint16_t kAttrReceived = 0x0004;
constexpr std::uint16_t kAttrSent = 0x0008;
constexpr std::uint16_t kAttrFileAttached = 0x0010;
constexpr std::uint16_t kAttrInTransit = 0x0020;
constexpr std::uint16_t kAttrOrphan = 0x0040;
constexpr std::uint16_t kAttrKillSent = 0x0080;
constexpr std::uint16_t kAttrLocal = 0x0100;
constexpr std::uint16_t kAttrHoldForPickup = 0x0200;
constexpr std::uint16_t kAttrBit10 = 0x0400;
constexpr std::uint16_t kAttrFileRequest = 0x0800;
constexpr std::uint16_t kAttrReturnReceiptReq = 0x1000;
constexpr std::uint16_t kAttrIsReturnReceipt = 0x2000;
constexpr std::uint16_t kAttrAuditRequest = 0x4000;
constexpr std::uint16_t kAttrFileUpdateReq = 0x8000;

// Bits a packed message does not carry.
constexpr std::uint16_t kAttrNotPacked = kAttrSent | kAttrInTransit | kAttrOrphan | kAttrLocal | kAttrBit10;
// Bits that make the stored message go once it is packed.
constexpr std::uint16_t kAttrDeleteAfterPacking =
    kAttrInTransit | kAttrKillSent | kAttrFileRequest | kAttrIsReturnReceipt | kAttrFileUpdateReq;
// Bits that make a message a file request.
constexpr std::uint16_t kAttrRequest = kAttrFileRequest | kAttrFileUpdateReq;

// The name of attribute bit 0 to 15 ("Private", "Crash", ... "FileUpdateReq"; bit 10, which
// has no use, is "Bit10").
const char* attribute_name(int bit);

// The header as read: all 190 bytes, written back whole.
struct StoredHeader {
  std::array<std::uint8_t, kStoredHeaderSize> raw{};
};

// Text fields: up to the first NUL, or the whole width when the field has none.
std::string from_user(const StoredHeader& h);
std::string to_user(const StoredHeader& h);
std::string subject(const StoredHeader& h);
std::string date_text(const StoredHeader& h);
// The subject as it stands in the header, without a copy.
std::string_view subject_field(const StoredHeader& h);

NodeAddress origin(const StoredHeader& h);
NodeAddress destination(const StoredHeader& h);
std::uint16_t attributes(const StoredHeader& h);
void set_attributes(StoredHeader& h, std::uint16_t attributes);
inline std::uint8_t* date_field(StoredHeader& h) { return h.raw.data() + kDateOffset; }

// Fills a header from its parts (the tests' and the example node's message builder).
struct StoredFields {
  std::string from, to, subject, date;
  NodeAddress orig, dest;
  std::uint16_t attributes = 0;
  bool numeric_date = false;  // mark the date with 0xFF in its last byte
};
StoredHeader make_stored_header(const StoredFields& fields);

enum class HeaderRead { ok, too_short, error };

// Reads the header from the start of an open file: too_short for a file shorter than the
// header, error (errno set) when the read fails.
HeaderRead read_stored_header(int fd, StoredHeader* h);

// Writes the whole header back at the start of the file.
bool write_stored_header(int fd, const StoredHeader& h);

// Writes the header's attribute word back, and nothing else of the file.
bool write_stored_attributes(int fd, const StoredHeader& h);

// A stored message read whole: the header, and the text up to its first NUL (or to the end of
// the file where it has none). False for fewer bytes than a header.
bool split_stored_message(const std::uint8_t* bytes, std::size_t size, StoredHeader* h, std::size_t* text_size);

}  // namespace fido
