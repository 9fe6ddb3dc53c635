// Stored messages: reading, building and writing back the 190-byte header.
#include "mailmgr/stored_message.h"

#include <unistd.h>

#include <cerrno>

#include "common/bytes.h"

std::string from_user(const StoredHeader& h) { return get_text(h.raw.data() + kFromUserOffset, kFromUserWidth); }
std::string to_user(const StoredHeader& h) { return get_text(h.raw.data() + kToUserOffset, kToUserWidth); }
std::string subject(const StoredHeader& h) { return get_text(h.raw.data() + kSubjectOffset, kSubjectWidth); }
std::string date_text(const StoredHeader& h) { return get_text(h.raw.data() + kDateOffset, kDateWidth); }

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
  // With numeric_date the last byte of the date field is set to 0xFF after put_text has filled the
  // field, so the text write cannot clear the mark; a date text that fills the whole field loses
  // its last byte to it.
  if (fields.numeric_date) h.raw[kDateOffset + kDateWidth - 1] = 0xFF;
  put_i16le(h.raw.data() + kOrigNetOffset, fields.orig.net);
  put_i16le(h.raw.data() + kOrigNodeOffset, fields.orig.node);
  put_i16le(h.raw.data() + kDestNetOffset, fields.dest.net);
  put_i16le(h.raw.data() + kDestNodeOffset, fields.dest.node);
  // The attributes go through set_attributes so that they land at the same offset and in the same
  // little-endian order that attributes() reads.
  set_attributes(h, fields.attributes);
  return h;
}

// Reads the header with pread from offset 0, so the descriptor's own file position is neither used
// nor moved. Short reads are continued and EINTR is retried. On failure h may hold part of a
// header.
bool read_stored_header(int fd, StoredHeader* h) {
  std::size_t got = 0;
  while (got < kStoredHeaderSize) {
    ssize_t n = pread(fd, h->raw.data() + got, kStoredHeaderSize - got, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // An end of file before the whole header returns false with errno 0, so a caller can tell a
      // file too short for a header from a read error, which leaves errno set.
      errno = 0;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the header back in place with pwrite at offset 0, leaving the text after it and the
// descriptor's file position untouched; short writes are continued and EINTR is retried.
bool write_stored_header(int fd, const StoredHeader& h) {
  std::size_t put = 0;
  while (put < kStoredHeaderSize) {
    ssize_t n = pwrite(fd, h.raw.data() + put, kStoredHeaderSize - put, static_cast<off_t>(put));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  return true;
}
