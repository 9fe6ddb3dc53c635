// Mail archives: what kind an archive is, told from its first bytes, the members it holds,
// and one member's bytes. Nothing is extracted to a directory.
//
// ARC, which no library reads, is listed by walking its headers and read through the arc
// program; the other kinds are read with libarchive. An ARC archive is a run of members,
// each a header and its packed bytes, ended by the two bytes 1A 00:
//
// Offset Width Field
//   0     1    marker                (1A)
//   1     1    packing method        (0 ends the archive; 1 has the short header below)
//   2    13    name                  (NUL-ended)
//  15     4    packed size
//  19     2    date                  (DOS form)
//  21     2    time                  (DOS form)
//  23     2    CRC-16 of the bytes
//  25     4    original size         (absent for method 1, whose size is the packed size)
//  29          packed bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fido {

enum class ArchiveKind { none, arc, zip, lzh, rar, arj, other };

// Told by the first bytes only; `length` may be shorter than a header (then less is known).
ArchiveKind archive_kind_of(const unsigned char* bytes, size_t length);
const char* archive_kind_name(ArchiveKind kind);  // "ARC", "ZIP", "LZH", "RAR", "ARJ", ...

struct ArchiveMember {
  std::string name;
  uint64_t size = 0;         // as unpacked
  uint64_t packed_size = 0;  // 0 where the kind does not say
  uint64_t offset = 0;       // of its header in the archive, where the kind says (ARC)
};

enum class ArchiveRead { ok, cannot_open, not_archive, damaged, archiver_failed, too_large };

struct ArchiveListing {
  ArchiveRead result = ArchiveRead::ok;
  ArchiveKind kind = ArchiveKind::none;
  std::vector<ArchiveMember> members;  // those read before anything went wrong
  std::string detail;  // why, for anything but ok ("header cut off at offset 1234", ...)
};

ArchiveListing list_archive_members(const std::string& path);

// One member's bytes, the member named as listed (ARC: through arc, started without a
// shell; its names are matched without regard to case). More than `limit` bytes gives
// too_large and no bytes.
ArchiveRead read_archive_member(const std::string& path, const std::string& member,
                                uint64_t limit, std::vector<unsigned char>& bytes,
                                std::string& detail);

}  // namespace fido
