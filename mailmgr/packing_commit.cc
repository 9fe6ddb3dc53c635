// The commit of packing: packets in place and messages marked only once the mail is on disk.
#include "mailmgr/packing_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string_view>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"
#include "mailmgr/busy_flags.h"
#include "mailmgr/run_log.h"
#include "mailmgr/zarv_state.h"

namespace zarv {
namespace {

constexpr std::string_view kEnd = "end";
// Marked messages are closed this many at a time.
constexpr std::size_t kCloseBatch = 128;

std::string record_path(const ZarvState& state) { return fido::packing_record_name(state.settings.holding_area); }

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

template <typename Number>
bool number_of(std::string_view text, Number* n) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *n);
  return error == std::errc() && end == text.data() + text.size();
}

// Takes a packed message out of its packet's temporary: the bytes after it move up.
bool cut_out(const std::string& temporary, std::int64_t start, std::int64_t end) {
  const int fd = dos::open_file(temporary, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  std::string rest;
  const std::int64_t length = io::file_length(fd);
  bool ok = length >= end;
  if (ok) {
    rest.resize(static_cast<std::size_t>(length - end));
    ok = io::read_exact_at(fd, rest.data(), rest.size(), end) && io::write_at(fd, rest.data(), rest.size(), start) &&
         ::ftruncate(fd, static_cast<off_t>(start + static_cast<std::int64_t>(rest.size()))) == 0;
  }
  io::close_keeping_errno(fd);
  return ok;
}

// A pending message's path as spelled on disk: from the scan where it found the number's own
// name, else looked up.
std::string on_disk(const ZarvState& state, const PendingMark& m) {
  if (m.spelled_number >= 0) return fido::message_name(state.scanned.path, m.spelled_number);
  return dos::resolve(m.path);
}

// Leaves out of the commit every message whose file changed since it was read: its packed
// form goes out of its packet, and the message goes whole with the next run.
void leave_changed(ZarvState& state, PackingCommit& commit) {
  for (std::size_t i = 0; i < commit.marks.size();) {
    PendingMark& m = commit.marks[i];
    struct stat st;
    const bool read = ::stat(on_disk(state, m).c_str(), &st) == 0;
    if (!read || same_message(m.identity, io::identity_of(st), true)) {
      ++i;
      continue;
    }
    const std::string line = m.path + " changed after it was read: it goes whole with the next run";
    con_printf("\r\n%s\r\n", line.c_str());
    if (log_open()) log_note(line);
    if (!m.packet.empty() && m.start >= 0 && m.end > m.start) {
      if (!cut_out(m.packet, m.start, m.end)) {
        // The packet cannot be trusted to hold it once: none of its messages is marked.
        error_line(("\n\rCan't write " + m.packet).c_str());
        carried_on(state);
      }
      const std::int64_t size = m.end - m.start;
      for (PendingMark& later : commit.marks) {
        if (later.packet == m.packet && later.start > m.start) {
          later.start -= size;
          later.end -= size;
        }
      }
    }
    commit.marks.erase(commit.marks.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

dev_t device_of(const std::string& path) {
  struct stat st;
  return ::stat(dos::resolve(path).c_str(), &st) == 0 ? st.st_dev : 0;
}

// Syncs the file systems of the holding area and of the message path (once where they are one).
bool sync_both(const ZarvState& state) {
  const std::string& holding = state.settings.holding_area;
  const std::string& messages = state.settings.message_path;
  bool ok = whole::sync_file_system(holding);
  if (device_of(messages) != device_of(holding)) ok = whole::sync_file_system(messages) && ok;
  return ok;
}

enum class Marked { done, changed, failed };

// Marks a stored message: deleted when it goes (one that cannot be deleted is marked Sent, so
// that it is not packed again), otherwise its Sent bit written back (the whole header where
// its date was converted). A message whose identity is no longer the one read is left alone.
// Without `header_known` (a stopped run's marks), the header in the file is marked; with it,
// `whole` is the header to write back whole, or none where only the attributes are written.
// With `done`, a marked message's descriptor is closed later, with a batch of others.
Marked mark_message(ZarvState& state, const PendingMark& m, bool header_known, const fido::StoredHeader* whole,
                    std::vector<int>* done = nullptr) {
  const int fd = dos::open_as_spelled(on_disk(state, m), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // Gone already: a message that goes was deleted before the run stopped.
    if (errno == ENOENT) return Marked::done;
    error_line(("\n\rError marking " + m.path + " sent").c_str());
    return Marked::failed;
  }
  io::FileIdentity now;
  // A stopped run's marks are checked without the change time, which its own mark may have set.
  if (io::identity_of(fd, &now) && !same_message(m.identity, now, header_known)) {
    ::close(fd);
    return Marked::changed;
  }
  fido::StoredHeader h;
  if (header_known && whole) {
    h = *whole;
  } else if (header_known) {
    fido::set_attributes(h, m.attributes);
  } else if (fido::read_stored_header(fd, &h) != fido::HeaderRead::ok) {
    ::close(fd);
    error_line(("\n\rError marking " + m.path + " sent").c_str());
    return Marked::failed;
  }
  if (m.goes) {
    if (dos::remove_file(m.path)) {
      ::close(fd);
      return Marked::done;
    }
    error_line(("\n\rCan't delete " + m.path).c_str());
    carried_on(state);
  }
  fido::set_attributes(h, static_cast<std::uint16_t>(fido::attributes(h) | fido::kAttrSent));
  const bool written = whole && header_known ? fido::write_stored_header(fd, h)
                                                      : fido::write_stored_attributes(fd, h);
  if (done) {
    done->push_back(fd);
    if (done->size() == kCloseBatch) io::close_descriptors(*done);
  } else {
    ::close(fd);
  }
  if (written) return Marked::done;
  error_line(("\n\rError marking " + m.path + " sent").c_str());
  return Marked::failed;
}

// Puts a pending packet in place. A new packet never replaces one that another program made
// meanwhile: that one gets the new packet's messages appended instead.
bool place(const PendingPacket& p) {
  if (!p.is_new) return dos::rename_replacing(p.temporary, p.path);
  if (dos::rename_file(p.temporary, p.path)) return true;
  if (errno != EEXIST) return false;
  fido::PacketFile other;
  other.path = p.path;
  other.fd = dos::open_file(p.path, O_RDWR | O_CLOEXEC);
  if (other.fd < 0) return false;
  const int in = dos::open_file(p.temporary, O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0 && fido::find_packet_end(other) == fido::PacketEndFound::ok &&
            fido::append_packet_messages(other, in) && ::fsync(other.fd) == 0;
  if (in >= 0) ::close(in);
  io::close_keeping_errno(other.fd);
  if (ok) dos::remove_file(p.temporary);
  return ok;
}

// Writes the record whole and synced; false (reported) when it cannot be.
bool write_record(ZarvState& state, const PackingCommit& commit) {
  const std::string path = record_path(state);
  const std::string text = packing_record_text(commit);
  const whole::Content content = [&text](int fd) { return io::write_all(fd, text); };
  const std::string temporary = fido::temporary_name(path, static_cast<long>(getpid()));
  if (whole::replace(path, temporary, content, whole::Policy{whole::Durability::synced, whole::ModeFrom::directory, 0644}))
    return true;
  error_line(("\n\rCan't write " + path).c_str());
  return false;
}

}  // namespace

io::FileIdentity identity_of(int fd) {
  io::FileIdentity id;
  if (!io::identity_of(fd, &id)) id = io::FileIdentity{};
  return id;
}

bool same_message(const io::FileIdentity& read, const io::FileIdentity& now, bool with_change_time) {
  return now.inode == read.inode && now.size == read.size && (!with_change_time || now.changed_ns == read.changed_ns);
}

std::int64_t now_ns() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t quiet_window_ns() {
  constexpr std::int64_t kDefaultSeconds = 2;
  std::int64_t seconds = kDefaultSeconds;
  if (const char* given = std::getenv("ZARV_QUIET_SECONDS")) {
    std::int64_t n = 0;
    if (number_of(std::string_view(given), &n) && n >= 0) seconds = n;
  }
  return seconds * 1000000000;
}

std::string packing_record_text(const PackingCommit& commit) {
  std::string text;
  for (const PendingPacket& p : commit.packets) {
    text += "P\t" + p.temporary + '\t' + p.path + '\t' + (p.is_new ? "1" : "0") + '\n';
  }
  for (const PendingMark& m : commit.marks) {
    text += "M\t" + m.path + '\t' + std::to_string(m.identity.inode) + '\t' + std::to_string(m.identity.size) + '\t' +
            (m.goes ? "delete" : "sent") + '\n';
  }
  text += kEnd;
  text += '\n';
  return text;
}

bool parse_packing_record(const std::string& text, PackingCommit* commit) {
  *commit = PackingCommit{};
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line == kEnd) return rest.empty();
    const std::vector<std::string_view> f = fields_of(line);
    if (f[0] == "P" && f.size() == 4 && (f[3] == "0" || f[3] == "1")) {
      commit->packets.push_back(PendingPacket{std::string(f[1]), std::string(f[2]), f[3] == "1"});
    } else if (f[0] == "M" && f.size() == 5 && (f[4] == "delete" || f[4] == "sent")) {
      PendingMark m;
      m.path = std::string(f[1]);
      if (!number_of(f[2], &m.identity.inode) || !number_of(f[3], &m.identity.size)) return false;
      m.goes = f[4] == "delete";
      commit->marks.push_back(m);
    } else {
      return false;
    }
  }
  return false;
}

void abandon_pending(ZarvState& state) {
  for (const PendingPacket& p : state.commit.packets) dos::remove_file(p.temporary);
  state.commit = PackingCommit{};
}

void commit_packing(ZarvState& state) {
  PackingCommit& commit = state.commit;
  if (commit.packets.empty() && commit.marks.empty()) {
    state.busy.kept_on_stop = 0;
    return;
  }
  // A message the host changed since it was read goes whole with the next run.
  leave_changed(state, commit);
  // 1. The temporaries (and the flags) on disk; 2. the record that says what they are.
  if (!whole::sync_file_system(state.settings.holding_area) || !write_record(state, commit)) {
    // Nothing is marked: the messages stay for the next run, the temporaries go.
    error_line(("\n\rCan't write " + state.settings.holding_area).c_str());
    carried_on(state);
    abandon_pending(state);
    state.busy.kept_on_stop = 0;
    return;
  }
  // 3. The packets in place. A packet that cannot be placed keeps its messages unmarked.
  std::set<std::string> not_placed;
  for (const PendingPacket& p : commit.packets) {
    if (place(p)) continue;
    error_line(("\n\rCan't create " + p.path).c_str());
    carried_on(state);
    dos::remove_file(p.temporary);
    not_placed.insert(p.temporary);
  }
  PackingCommit left;  // marks that could not be written, for the next run
  if (!not_placed.empty()) {
    // The record must not mark what went into no packet.
    std::erase_if(commit.marks, [&](const PendingMark& m) { return not_placed.count(m.packet) != 0; });
    write_record(state, PackingCommit{{}, commit.marks, {}});
  }
  // The packets' names on disk too, before any mark.
  if (!whole::sync_file_system(state.settings.holding_area)) {
    error_line(("\n\rCan't sync " + state.settings.holding_area).c_str());
    carried_on(state);
    state.busy.kept_on_stop = 0;
    commit = PackingCommit{};
    return;
  }
  // 4. The marks.
  std::vector<int> done;
  for (PendingMark& m : commit.marks) {
    const fido::StoredHeader* whole =
        m.whole_header >= 0 ? &commit.whole_headers[static_cast<std::size_t>(m.whole_header)] : nullptr;
    switch (mark_message(state, m, true, whole, &done)) {
      case Marked::done:
        break;
      case Marked::changed:
        con_printf("\r\n%s changed after it was packed; it goes again in the next run\r\n", m.path.c_str());
        break;
      case Marked::failed:
        carried_on(state);
        left.marks.push_back(m);
        break;
    }
  }
  io::close_descriptors(done);
  // 5. Marks and places on disk; 6. the record goes (or keeps the marks still to be written).
  if (!sync_both(state)) {
    error_line(("\n\rCan't sync " + state.settings.message_path).c_str());
    carried_on(state);
  } else if (left.marks.empty()) {
    dos::remove_file(record_path(state));
  } else {
    write_record(state, left);
  }
  commit = PackingCommit{};
  state.busy.kept_on_stop = 0;
}

void recover_packing(ZarvState& state) {
  const std::string path = record_path(state);
  if (!dos::listed(path) && !dos::exists(path)) return;
  const int fd = dos::open_file(path, O_RDONLY | O_CLOEXEC);
  std::string text;
  const bool read = fd >= 0 && io::read_to_end(fd, &text);
  if (fd >= 0) ::close(fd);
  if (!read) {
    error_line(("Can't read " + path).c_str());
    carried_on(state);
    return;
  }
  PackingCommit commit;
  if (!parse_packing_record(text, &commit)) {
    // Not whole: the run stopped before it marked anything; its temporaries go with the rest.
    dos::remove_file(path);
    return;
  }
  con_printf("\rFinishing the packing a stopped run left (%zu messages)\r\n", commit.marks.size());
  bool ok = true;
  for (const PendingPacket& p : commit.packets) {
    if (!dos::exists(p.temporary)) continue;
    if (!place(p)) {
      error_line(("Can't create " + p.path).c_str());
      ok = false;
    }
  }
  PackingCommit left;
  if (ok) {
    for (const PendingMark& m : commit.marks) {
      if (mark_message(state, m, false, nullptr) != Marked::failed) continue;
      left.marks.push_back(m);
      // In a packet already: not packed again while its mark cannot be written.
      state.packed_unmarked.insert(m.path);
    }
  }
  if (!ok || !sync_both(state)) {
    carried_on(state);
    return;
  }
  if (left.marks.empty()) {
    dos::remove_file(path);
  } else {
    carried_on(state);
    write_record(state, left);
  }
}

}  // namespace zarv
