// Mail archives: their members listed, and each packet in them read from memory.
#include "nodedump/archive_view.h"

#include <sys/stat.h>

#include "common/ascii.h"
#include "fido/byte_source.h"
#include "nodedump/file_kind.h"
#include "nodedump/packet_view.h"
#include "nodedump/report.h"
#include "nodedump/views.h"

namespace nodedump {
namespace {

const char* read_word(fido::ArchiveRead result) {
  switch (result) {
    case fido::ArchiveRead::ok:
      return "read";
    case fido::ArchiveRead::cannot_open:
      return "cannot be opened";
    case fido::ArchiveRead::not_archive:
      return "is no archive";
    case fido::ArchiveRead::damaged:
      return "is damaged";
    case fido::ArchiveRead::archiver_failed:
      return "could not be read by the archiver";
    case fido::ArchiveRead::too_large:
      return "is too large to read";
  }
  return "";
}

// A member that is a packet: by its name, else by its first bytes once read.
bool packet_name(const std::string& name) { return kind_by_name(name) == FileKind::packet; }

}  // namespace

std::string listing_problem(const fido::ArchiveListing& listing) {
  return std::string("the archive ") + read_word(listing.result) + (listing.detail.empty() ? "" : ": " + listing.detail);
}

void show_archive(DumpState& state, const std::string& path) {
  const fido::ArchiveListing listing = fido::list_archive_members(path);
  struct stat st {};
  const std::int64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
  std::string heading = "mail archive";
  if (listing.kind != fido::ArchiveKind::none) heading += std::string(" (") + fido::archive_kind_name(listing.kind) + ")";
  heading += ", " + count_text(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)), "byte", "bytes") + ", " +
             count_text(listing.members.size(), "member", "members");
  if (size == 0) heading += " (empty: sent and truncated by the mailer)";
  open_report(state, nullptr, path, "mail_archive", heading);
  json_fact(state, "size", size);
  json_fact(state, "archive_kind", listing.kind == fido::ArchiveKind::none ? "none" : fido::archive_kind_name(listing.kind));
  std::vector<Problem> problems;
  // An empty file is what the mailer leaves of an archive it has sent: no archive, no problem.
  if (listing.result != fido::ArchiveRead::ok && size != 0) problems.push_back({-1, listing_problem(listing)});
  open_items(state, "members");
  std::size_t number = 0;
  for (const fido::ArchiveMember& m : listing.members) {
    ++number;
    std::string line = "member " + std::to_string(number) + ": " + shown(m.name) + ", " +
                       count_text(m.size, "byte", "bytes");
    if (m.packed_size != 0) line += " (" + std::to_string(m.packed_size) + " packed)";
    if (listing.kind == fido::ArchiveKind::arc) line += " at offset " + std::to_string(m.offset);
    open_item(state, line);
    json_fact(state, "name", json_text(m.name));
    json_fact(state, "size", m.size);
    json_fact(state, "packed_size", m.packed_size);
    json_fact(state, "offset", m.offset);
    std::vector<unsigned char> bytes;
    std::string detail;
    // Packets are read: by their names, or any member small enough to tell by its bytes.
    if (packet_name(m.name) || m.size <= kHeadSize) {
      const fido::ArchiveRead read = fido::read_archive_member(path, m.name, kMemberReadLimit, bytes, detail);
      if (read != fido::ArchiveRead::ok) {
        const std::string what = "member " + shown(m.name) + " " + read_word(read) + (detail.empty() ? "" : ": " + detail);
        fact(state, "read", read_word(read), what);
        if (read != fido::ArchiveRead::too_large) problems.push_back({-1, what});
      } else {
        const fido::ByteSource source{-1, bytes.data(), bytes.size()};
        const FileKind kind = file_kind(m.name, bytes.data(), std::min(bytes.size(), kHeadSize),
                                        static_cast<std::int64_t>(bytes.size()));
        if (kind == FileKind::packet) {
          if (!show_packet(state, m.name, source, "packet")) {
            // The member's own report holds its problems; the archive says which member.
            problems.push_back({-1, "member " + shown(m.name) + " is a malformed packet"});
          }
        }
      }
    }
    close_item(state);
  }
  close_items(state);
  close_report(state, problems);
}

}  // namespace nodedump
