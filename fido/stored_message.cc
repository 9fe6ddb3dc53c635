// Stored messages: reading, building and writing back the 190-byte header.
#include "fido/stored_message.h"

#include <cstring>

#include "common/bytes.h"
#include "common/file_io.h"

namespace fido {

// Names bits 0 to 15 of the attribute word; any other bit gives an empty string.
const char* attribute_name(int bit) {
  static const char* const kNames[] = {
      "Private", "Crash",        "Received",         "Sent",            "FileAttached", "InTransit",
      "Orphan",  "KillSent",     "Local",            "HoldForPickup",   "Bit10",        "FileRequest",
      "ReturnReceiptReq", "IsReturnReceipt", "AuditRequest", "FileUpdateReq",
  };
  return bit >= 0 && bit < 16 ? kNames[bit] : "";
}

std::string from_user(const StoredHeader& h) { return get_text(h.raw.data() + kFromUserOffset, kFromUserWidth); }
std::string to_user(const StoredHeader& h) { return get_text(h.raw.data() + kToUserOffset, kToUserWidth); }
std::string subject(const StoredHeader& h) { return get_text(h.raw.data() + kSubjectOffset, kSubjectWidth); }
std::string date_text(const StoredHeader& h) { return get_text(h.raw.data() + kDateOffset, kDateWidth); }

// Unlike subject, this returns a view into h.raw with no copy, so it is valid only while h lives.
// The view runs to the first NUL, or the whole width when there is none.
std::string_view subject_field(const StoredHeader& h) {
  const auto* field = reinterpret_cast<const char*>(h.raw.data() + kSubjectOffset);
  const void* nul = std::memchr(field, 0, kSubjectWidth);
  return std::string_view(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : kSubjectWidth);
}

// The net and node are read as signed 16-bit little-endian values.
NodeAddress origin(const StoredHeader& h) {
  return NodeAddress{get_i16le(h.raw.data() + kOrigNetOffset), get_i16le(h.raw.data() + kOrigNodeOffset)};
}

NodeAddress destination(const StoredHeader& h) {
  return NodeAddress{get_i16le(h.raw.data() + kDestNetOffset), get_i16le(h.raw.data() + kDestNodeOffset)};
}

std::uint16_t attributes(const StoredHeader& h) { return get_u16le(h.raw.data() + kAttributeOffset); }

void set_attributes(StoredHeader& h, std::uint16_t attributes) { put_u16le(h.raw.data() + kAttributeOffset, attributes); }

StoredHeader make_stored_header(const StoredFields& fields) {
  StoredHeader h;
  put_text(h.raw.data() + kFromUserOffset, kFromUserWidth, fields.from);
  put_text(h.raw.data() + kToUserOffset, kToUserWidth, fields.to);
  put_text(h.raw.data() + kSubjectOffset, kSubjectWidth, fields.subject);
  put_text(h.raw.data() + kDateOffset, kDateWidth, fields.date);
  // This comes after put_text for the date, so the byte stays; a date text that fills the whole
  // field loses its last character to it.
  if (fields.numeric_date) h.raw[kDateOffset + kDateWidth - 1] = 0xFF;
  put_i16le(h.raw.data() + kOrigNetOffset, fields.orig.net);
  put_i16le(h.raw.data() + kOrigNodeOffset, fields.orig.node);
  put_i16le(h.raw.data() + kDestNetOffset, fields.dest.net);
  put_i16le(h.raw.data() + kDestNodeOffset, fields.dest.node);
  set_attributes(h, fields.attributes);
  return h;
}

// too_short means fewer than kStoredHeaderSize bytes came, so raw does not hold a whole header
// read from this file.
HeaderRead read_stored_header(int fd, StoredHeader* h) {
  const std::int64_t got = io::read_at(fd, h->raw.data(), kStoredHeaderSize, 0);
  if (got < 0) return HeaderRead::error;
  return static_cast<std::size_t>(got) < kStoredHeaderSize ? HeaderRead::too_short : HeaderRead::ok;
}

bool write_stored_header(int fd, const StoredHeader& h) { return io::write_at(fd, h.raw.data(), h.raw.size(), 0); }

// Writes only the attribute field, at its offset, leaving the rest of the header and the text in
// the file unchanged.
bool write_stored_attributes(int fd, const StoredHeader& h) {
  return io::write_at(fd, h.raw.data() + kAttributeOffset, kAttributeWidth, static_cast<std::int64_t>(kAttributeOffset));
}

// With fewer than kStoredHeaderSize bytes, h and text_size are left unchanged. The text runs to
// the first NUL after the header, or to the end when there is none.
bool split_stored_message(const std::uint8_t* bytes, std::size_t size, StoredHeader* h, std::size_t* text_size) {
  if (size < kStoredHeaderSize) return false;
  std::memcpy(h->raw.data(), bytes, kStoredHeaderSize);
  const std::uint8_t* text = bytes + kStoredHeaderSize;
  const void* nul = std::memchr(text, 0, size - kStoredHeaderSize);
  *text_size = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - text) : size - kStoredHeaderSize;
  return true;
}

}  // namespace fido
