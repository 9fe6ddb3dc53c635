// Archives listed by their headers (ARC) or through libarchive, members read into memory.
#include "fido/archive_members.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/file_io.h"

namespace fido {

namespace {

// Widths and offsets follow the header layout in archive_members.h: a full header is 29 bytes, and
// method 1 drops the 4-byte original size, leaving 25. A method byte above 39 is taken to mean the
// data is not an ARC header.
constexpr unsigned char kArcMarker = 0x1A;
constexpr size_t kArcNameWidth = 13;
constexpr size_t kArcHeader = 29;
constexpr size_t kArcShortHeader = 25;  // method 1: no original size
constexpr unsigned kArcLastMethod = 39;
constexpr char kArcProgram[] = "arc";
// Used as libarchive's read block size and as the buffer size a member's data is copied through.
constexpr size_t kLibarchiveBlock = 65536;

// Little-endian, assembled byte by byte, so it works at any alignment and in any host byte order.
// For example, the bytes 01 02 00 00 give 0x0201, which is 513.
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The name field of an ARC header: printable characters up to a NUL within its width.
bool arc_name(const unsigned char* field, size_t available, std::string* name) {
  // When fewer than 13 bytes are given, only those are checked. list_arc always passes the full
  // width; looks_like_arc passes whatever part of the file's first bytes it has.
  size_t width = available < kArcNameWidth ? available : kArcNameWidth;
  for (size_t i = 0; i < width; ++i) {
    // A NUL ends the name, so an empty name (NUL as the first byte) counts as no name.
    if (field[i] == 0) return i > 0;
    // Spaces, control bytes and bytes from 0x7F upward reject the field. This is what lets
    // looks_like_arc tell a real header from other data that also starts with 1A.
    if (field[i] <= ' ' || field[i] >= 0x7F) return false;
    if (name != nullptr) name->push_back(static_cast<char>(field[i]));
  }
  // Thirteen printable bytes with no NUL fill the field and are refused. By contrast, "AB" with
  // only 2 bytes available gives true, because a NUL may follow unseen.
  return width < kArcNameWidth;  // cut short by the bytes given: as far as is known, a name
}

// Given up to the file's first 29 bytes. Beyond the end-marker case, it accepts a method from 1 to
// 39 when whatever name bytes are present pass arc_name. So 1A 05 alone is accepted, since nothing
// more can be checked.
bool looks_like_arc(const unsigned char* b, size_t n) {
  if (n < 2 || b[0] != kArcMarker) return false;
  if (b[1] == 0) return n == 2;  // an empty archive is its end marker alone
  if (b[1] > kArcLastMethod) return false;
  return n == 2 || arc_name(b + 2, n - 2, nullptr);
}

// Input shorter than the magic is a miss, so memcmp never reads past n.
bool starts_with(const unsigned char* b, size_t n, const char* magic, size_t magic_length) {
  return n >= magic_length && std::memcmp(b, magic, magic_length) == 0;
}

std::string errno_text(int error) { return std::strerror(error); }

// Walks headers from offset 0, placing each next header at offset + header size + packed size,
// without reading packed bytes. `length` is the file size. The listing passed in already carries
// its kind and is returned with the members found so far, whatever the outcome.
ArchiveListing list_arc(int fd, uint64_t length, ArchiveListing listing) {
  uint64_t offset = 0;
  for (;;) {
    unsigned char header[kArcHeader];
    // A short read near the end of the file is not an error here; `got` says how much of the 29
    // bytes exist.
    int64_t read = io::read_at(fd, header, sizeof header, static_cast<int64_t>(offset));
    if (read < 0) {
      listing.result = ArchiveRead::cannot_open;
      listing.detail = errno_text(errno);
      return listing;
    }
    size_t got = static_cast<size_t>(read);
    // Fewer than 2 bytes means the file ended where a header or the end marker should begin.
    if (got < 2 || header[0] != kArcMarker) {
      listing.result = ArchiveRead::damaged;
      listing.detail = (got < 2 ? "end marker missing at offset " : "no header at offset ") +
                       std::to_string(offset);
      return listing;
    }
    if (header[1] == 0) return listing;  // the end marker; what follows is not read
    // For example, a method-1 member at offset 0 with packed size 100 puts the next header at 125;
    // any other method puts it at 129.
    size_t header_size = header[1] == 1 ? kArcShortHeader : kArcHeader;
    ArchiveMember member;
    member.offset = offset;
    // Checked only once the method is known, because a 25-byte short header at the end of the file
    // is complete even though the 29-byte read came up short.
    if (got < header_size) {
      listing.result = ArchiveRead::damaged;
      listing.detail = "header cut off at offset " + std::to_string(offset);
      return listing;
    }
    if (!arc_name(header + 2, kArcNameWidth, &member.name)) {
      listing.result = ArchiveRead::damaged;
      listing.detail = "no member name in the header at offset " + std::to_string(offset);
      return listing;
    }
    // Packed size is at offset 15 and original size at 25. Method-1 headers have no original size,
    // so the packed size stands for it.
    member.packed_size = le32(header + 15);
    member.size = header[1] == 1 ? member.packed_size : le32(header + 25);
    // `next` may equal `length` exactly; the next read then gets 0 bytes and the archive is
    // reported as missing its end marker.
    uint64_t next = offset + header_size + member.packed_size;
    if (next > length) {
      listing.result = ArchiveRead::damaged;
      listing.detail = "member " + member.name + " cut off at offset " + std::to_string(length);
      return listing;
    }
    listing.members.push_back(std::move(member));
    offset = next;
  }
}

// Every filter and format libarchive knows is enabled, so the kind archive_kind_of reported does
// not restrict the reader. A failed open still returns the handle, and callers meet the failure at
// their first header read.
archive* open_libarchive(const std::string& path) {
  archive* a = archive_read_new();
  if (a == nullptr) return nullptr;
  archive_read_support_filter_all(a);
  archive_read_support_format_all(a);
  if (archive_read_open_filename(a, path.c_str(), kLibarchiveBlock) != ARCHIVE_OK) {
    // kept open so that its error text can be read; archive_read_free closes it
  }
  return a;
}

// "unreadable" is used when libarchive has set no error text.
std::string error_text(archive* a) {
  const char* why = archive_error_string(a);
  return why != nullptr ? why : "unreadable";
}

// Lists entries in order until end of archive or the first status below ARCHIVE_WARN; warnings are
// passed over. packed_size and offset stay 0 because entries are not asked for them.
ArchiveListing list_libarchive(const std::string& path, ArchiveListing listing) {
  archive* a = open_libarchive(path);
  if (a == nullptr) {
    listing.result = ArchiveRead::archiver_failed;
    listing.detail = "out of memory";
    return listing;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      listing.result = ArchiveRead::damaged;
      listing.detail = error_text(a);
      break;
    }
    ArchiveMember member;
    const char* name = archive_entry_pathname(entry);
    member.name = name != nullptr ? name : "";
    // An entry that records no size is listed as size 0.
    member.size = archive_entry_size_is_set(entry) != 0
                      ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    listing.members.push_back(std::move(member));
    // Reading past the data checks it as well as the headers.
    if (archive_read_data_skip(a) < ARCHIVE_WARN) {
      listing.result = ArchiveRead::damaged;
      listing.detail = error_text(a);
      break;
    }
  }
  archive_read_free(a);
  return listing;
}

// Stops at the first entry whose path equals `wanted` exactly (case matters here, unlike ARC) and
// reads only that entry. If the archive ends first, the result stays archiver_failed with "no
// member" as the detail.
ArchiveRead read_libarchive_member(const std::string& path, const std::string& wanted,
                                   uint64_t limit, std::vector<unsigned char>& bytes,
                                   std::string& detail) {
  archive* a = open_libarchive(path);
  if (a == nullptr) {
    detail = "out of memory";
    return ArchiveRead::archiver_failed;
  }
  ArchiveRead result = ArchiveRead::archiver_failed;
  detail = "no member " + wanted;
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      detail = error_text(a);
      result = ArchiveRead::damaged;
      break;
    }
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || wanted != name) continue;
    unsigned char block[kLibarchiveBlock];
    result = ArchiveRead::ok;
    detail.clear();
    for (;;) {
      la_ssize_t got = archive_read_data(a, block, sizeof block);
      if (got == 0) break;
      if (got < 0) {
        detail = error_text(a);
        result = ArchiveRead::damaged;
        break;
      }
      // Checked before each block is appended, so `bytes` never passes the limit; a member exactly
      // the size of the limit is accepted.
      if (bytes.size() + static_cast<size_t>(got) > limit) {
        detail = "member " + wanted + " is larger than " + std::to_string(limit) + " bytes";
        result = ArchiveRead::too_large;
        break;
      }
      bytes.insert(bytes.end(), block, block + got);
    }
    break;
  }
  archive_read_free(a);
  // Any outcome other than ok leaves `bytes` empty, so a caller never sees part of a member.
  if (result != ArchiveRead::ok) bytes.clear();
  return result;
}

// arc prints a member followed by a form feed.
ArchiveRead read_arc_member(const std::string& path, const ArchiveMember& member,
                            std::vector<unsigned char>& bytes, std::string& detail) {
  // Output capture is capped at the member's listed size plus one byte, leaving room for the
  // trailing form feed.
  proc::ChildRun run;
  // An empty path or one starting with '-' is prefixed with "./" so arc cannot take it for an
  // option. The member name passed is the one listed, not the caller's spelling.
  run.args = {kArcProgram, "p", path.empty() || path[0] == '-' ? "./" + path : path, member.name};
  run.capture_output = true;
  run.output_limit = static_cast<size_t>(member.size) + 1;
  proc::ChildResult result = proc::run_child(run);
  if (!result.started) {
    detail = "cannot start " + std::string(kArcProgram) + ": " + errno_text(result.start_error);
    return ArchiveRead::archiver_failed;
  }
  std::vector<unsigned char>& out = result.output;
  // The form feed is dropped only when output is exactly one byte over the listed size. The size
  // must then match exactly, so output that was cut by the cap or came up short fails.
  if (out.size() == member.size + 1 && out.back() == '\f') out.pop_back();
  if (!result.exited || result.status != 0 || out.size() != member.size) {
    detail = std::string(kArcProgram) + " could not read member " + member.name;
    return ArchiveRead::archiver_failed;
  }
  bytes = std::move(out);
  return ArchiveRead::ok;
}

}  // namespace

// Tests are tried in order with ARC first, and each looks only at the bytes present, so a short
// prefix may match nothing. The LZH test checks a "-l" pattern at bytes 2 to 6, as in "-lh5-".
ArchiveKind archive_kind_of(const unsigned char* b, size_t n) {
  if (looks_like_arc(b, n)) return ArchiveKind::arc;
  if (starts_with(b, n, "PK\x03\x04", 4) || starts_with(b, n, "PK\x05\x06", 4))
    return ArchiveKind::zip;
  if (n >= 7 && b[2] == '-' && b[3] == 'l' && (b[4] == 'h' || b[4] == 'z') && b[6] == '-')
    return ArchiveKind::lzh;
  if (starts_with(b, n, "Rar!\x1A\x07", 6)) return ArchiveKind::rar;
  if (n >= 2 && b[0] == 0x60 && b[1] == 0xEA) return ArchiveKind::arj;
  if (starts_with(b, n, "7z\xBC\xAF\x27\x1C", 6)) return ArchiveKind::other;
  return ArchiveKind::none;
}

// `other` is named 7Z because archive_kind_of gives `other` only for that magic. `none` falls out
// of the switch and returns "none".
const char* archive_kind_name(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::arc: return "ARC";
    case ArchiveKind::zip: return "ZIP";
    case ArchiveKind::lzh: return "LZH";
    case ArchiveKind::rar: return "RAR";
    case ArchiveKind::arj: return "ARJ";
    case ArchiveKind::other: return "7Z";
    case ArchiveKind::none: break;
  }
  return "none";
}

// Reads up to the first 29 bytes and the file length through one descriptor, then tells the kind.
// ARC is listed on that same descriptor; other kinds go by path to libarchive, which opens the
// file again. ARJ is recognised but refused.
ArchiveListing list_archive_members(const std::string& path) {
  ArchiveListing listing;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    listing.result = ArchiveRead::cannot_open;
    listing.detail = errno_text(errno);
    return listing;
  }
  unsigned char first[kArcHeader];
  int64_t read = io::read_at(fd, first, sizeof first, 0);
  // The length is asked for only when the first read worked. Either failure gives cannot_open with
  // errno, which is kept across the close.
  int64_t length = read < 0 ? -1 : io::file_length(fd);
  if (length < 0) {
    listing.result = ArchiveRead::cannot_open;
    listing.detail = errno_text(errno);
    io::close_keeping_errno(fd);
    return listing;
  }
  listing.kind = archive_kind_of(first, static_cast<size_t>(read));
  if (listing.kind == ArchiveKind::none) {
    listing.result = ArchiveRead::not_archive;
    listing.detail = "not an archive";
  } else if (listing.kind == ArchiveKind::arc) {
    // The listing is moved in and back out, so the kind already set survives.
    listing = list_arc(fd, static_cast<uint64_t>(length), std::move(listing));
  } else if (listing.kind == ArchiveKind::arj) {
    listing.result = ArchiveRead::archiver_failed;
    listing.detail = "no reader for ARJ archives";
  } else {
    listing = list_libarchive(path, std::move(listing));
  }
  close(fd);
  return listing;
}

// Lists first, so a missing, non-archive or damaged file returns the listing's result and detail.
// Non-ARC kinds are then read again by libarchive. ARC names are matched against the listing
// without regard to case, and the first match is read.
ArchiveRead read_archive_member(const std::string& path, const std::string& member,
                                uint64_t limit, std::vector<unsigned char>& bytes,
                                std::string& detail) {
  bytes.clear();
  ArchiveListing listing = list_archive_members(path);
  if (listing.result != ArchiveRead::ok) {
    detail = listing.detail;
    return listing.result;
  }
  if (listing.kind != ArchiveKind::arc) {
    return read_libarchive_member(path, member, limit, bytes, detail);
  }
  for (const ArchiveMember& m : listing.members) {
    if (!ascii::same_letters(m.name, member)) continue;
    // The size known from the header lets too_large be given without starting arc.
    if (m.size > limit) {
      detail = "member " + m.name + " is larger than " + std::to_string(limit) + " bytes";
      return ArchiveRead::too_large;
    }
    return read_arc_member(path, m, bytes, detail);
  }
  // A name with no match gives archiver_failed, the same result as the libarchive path.
  detail = "no member " + member;
  return ArchiveRead::archiver_failed;
}

}  // namespace fido
