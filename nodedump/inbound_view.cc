// An inbound: the files a mailer received and a tosser has not yet taken, each by what it is
// (a packet with its messages and its two addresses, a mail archive with its members, a
// session's partial file), and the problems a tosser would meet: a malformed packet, an
// archive that cannot be read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/archive_members.h"
#include "nodedump/archive_view.h"
#include "nodedump/file_kind.h"
#include "nodedump/packet_view.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"
#include "nodedump/views.h"

namespace nodedump {
namespace {

// A file of a session that has not ended: binkd's *.dt (the data) and *.hr (its record).
bool ends_with_partial(const std::string& name) {
  // The extension after the last dot is compared without regard to case. "a.DT" matches;
  // "a.dt.bak" and a name with no dot do not.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return ascii::same_letters(extension, "dt") || ascii::same_letters(extension, "hr");
}

// Addresses are shown only when the header was read whole. Problems are prefixed with the name and
// offsets are kept.
void received_packet(DumpState& state, const std::string& path, const std::string& name, std::int64_t size,
                     std::vector<Problem>& problems) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problems.push_back({-1, name + ": cannot open: " + std::strerror(errno)});
    return;
  }
  const PacketCheck c = check_packet(fido::ByteSource{fd});
  ::close(fd);
  std::string line = name + ": packet, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes") + ", " +
                     count_text(c.walk.messages, "message", "messages");
  if (c.header_whole) line += ", from " + address(c.header.origin) + " to " + address(c.header.destination);
  open_item(state, line);
  json_fact(state, "name", json_name(name));
  json_fact(state, "what", "packet");
  json_fact(state, "size", size);
  json_fact(state, "messages", c.walk.messages);
  if (c.header_whole) {
    json_fact(state, "origin", address(c.header.origin));
    json_fact(state, "destination", address(c.header.destination));
  }
  json_fact(state, "well_formed", c.problems.empty());
  close_item(state);
  for (const Problem& p : c.problems) problems.push_back({p.offset, name + ": " + p.what});
}

// Members are listed even when reading fails; a result other than ok adds one problem.
void received_archive(DumpState& state, const std::string& path, const std::string& name, std::int64_t size,
                      std::vector<Problem>& problems) {
  const fido::ArchiveListing listing = fido::list_archive_members(path);
  open_item(state, name + ": mail archive, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes") + ", " +
                       count_text(listing.members.size(), "member", "members"));
  json_fact(state, "name", json_name(name));
  json_fact(state, "what", "mail archive");
  json_fact(state, "size", size);
  Json members = Json::array();
  for (const fido::ArchiveMember& m : listing.members) members.push_back({{"name", json_text(m.name)}, {"size", m.size}});
  json_fact(state, "members", members);
  close_item(state);
  if (listing.result != fido::ArchiveRead::ok) problems.push_back({-1, name + ": " + listing_problem(listing)});
}

}  // namespace

// For each file, the size comes from stat, or 0 when stat fails. Up to kHeadSize bytes are read
// from offset 0, and file_kind decides the kind from them. A file that cannot be opened or read is
// unknown and shown as an other file.
void show_inbound(DumpState& state, const std::string& path) {
  std::string dir = path;
  if (dir.empty() || !dos::is_separator(dir.back())) dir += "/";
  const std::vector<std::string> names = dos::find_files(dir + "*.*");
  open_report(state, nullptr, path, "inbound",
              "inbound: files a mailer received for the tosser, " + count_text(names.size(), "file", "files"));
  json_fact(state, "file_count", names.size());
  std::vector<Problem> problems;
  open_items(state, "files");
  for (const std::string& name : names) {
    struct stat st {};
    const std::string file = dir + name;
    const std::int64_t size = ::stat(file.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    std::uint8_t head[kHeadSize] = {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // got is -1 when the file cannot be opened. Otherwise it may be shorter than the head, and
    // only that many bytes are passed on.
    const std::int64_t got = fd >= 0 ? io::read_at(fd, head, sizeof head, 0) : -1;
    if (fd >= 0) ::close(fd);
    const FileKind kind = got < 0 ? FileKind::unknown : file_kind(name, head, static_cast<std::size_t>(got), size);
    if (kind == FileKind::packet) {
      received_packet(state, file, name, size, problems);
    } else if (kind == FileKind::mail_archive && size > 0) {
      received_archive(state, file, name, size, problems);
    } else {
      const std::string what = ends_with_partial(name) ? "a file still being received" : "other file";
      open_item(state, name + ": " + what + ", " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes"));
      json_fact(state, "name", json_name(name));
      json_fact(state, "what", what);
      json_fact(state, "size", size);
      close_item(state);
    }
  }
  close_items(state);
  close_report(state, problems);
}

}  // namespace nodedump
