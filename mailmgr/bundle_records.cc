// The records of mail archives in progress: their text, written whole and read back.
#include "mailmgr/bundle_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "common/ascii.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"

namespace zarv {
namespace {

// A read that fills this whole buffer is refused in read_bundle_record, so a record this long or
// longer is never read back, not even cut short.
constexpr std::size_t kRecordMax = 4096;  // six members and their lines fit many times over
// The hundredths are one byte of the bundle name, so write_bundle_record tries each of the 256
// values once, starting from the clock's own, before giving up.
constexpr int kHundredthsValues = 256;

// A whole number of the record; false for anything else.
bool read_number(std::istringstream& in, long long* value) {
  std::string word;
  if (!(in >> word) || word.empty()) return false;
  char* end = nullptr;
  *value = std::strtoll(word.c_str(), &end, 10);
  // The whole word must be the number: "60" gives 60, while "sixty" or "6O" stops strtoll early
  // and is refused.
  return *end == '\0';
}

bool read_address(std::istringstream& in, fido::NodeAddress* node) {
  long long net = 0, number = 0;
  if (!read_number(in, &net) || !read_number(in, &number)) return false;
  // Checked before the 16-bit cast, so "99999" is refused rather than wrapped into another node.
  if (net < -32768 || net > 32767 || number < -32768 || number > 32767) return false;
  *node = fido::NodeAddress{static_cast<std::int16_t>(net), static_cast<std::int16_t>(number)};
  return true;
}

// A bare name of the holding area: no separator, not empty.
bool bare_name(const std::string& name) {
  // Refuses "../x.MO1" and any other name with a separator of either kind.
  return !name.empty() && name.find_first_of("/\\") == std::string::npos;
}

std::string record_text(const BundleRecord& r) {
  std::string text = "T " + std::to_string(r.target.net) + " " + std::to_string(r.target.node) + " " + r.flavour + "\n";
  for (const BundleMember& m : r.members) {
    text += "M " + m.name + " " + std::to_string(m.node.net) + " " + std::to_string(m.node.node) + " " +
            std::to_string(m.size);
    // The zone of a packet from a zone's outbound, once zones are known.
    if (m.node.zone != 0) text += " " + std::to_string(m.node.zone);
    text += "\n";
  }
  // K lines come after every M line because read_bundle_record marks a K only on a member it has
  // already read, and refuses a K that names none.
  for (const BundleMember& m : r.members) {
    if (m.taken) text += "K " + m.name + "\n";
  }
  // A and W are written together or not at all; the reader refuses a record with only one of them.
  if (!r.archive.empty()) {
    text += "A " + r.archive + "\n";
    if (r.before.exists) {
      const io::FileIdentity& was = r.before.file;
      text += "W " + std::to_string(was.device) + " " + std::to_string(was.inode) + " " + std::to_string(was.size) + "\n";
    } else {
      // The reader looks only at the first word "-", so the two words after it are not checked.
      text += "W - - 0\n";
    }
  }
  // A record cut anywhere lacks this final "E\n" and is refused when read.
  return text + "E\n";
}

// A record is on disk before the step it records is taken.
constexpr whole::Policy kRecordPolicy{whole::Durability::synced, whole::ModeFrom::directory, 0644};

}  // namespace

ArchiveIdentity archive_now(const std::string& path) {
  ArchiveIdentity now;
  struct stat st;
  // Any failure of stat, not only a missing file, counts as no archive.
  if (stat(dos::resolve(path).c_str(), &st) != 0) return now;
  now.exists = true;
  now.file = io::identity_of(st);
  return now;
}

bool archive_replaced(const ArchiveIdentity& before, const ArchiveIdentity& now) {
  if (!now.exists) return false;
  // A missing archive is never counted as replaced, and a change of size alone, on the same device
  // and inode, keeps it the same file.
  return !before.exists || before.file.device != now.file.device || before.file.inode != now.file.inode;
}

bool write_bundle_record(const std::string& holding, fido::BundleClock clock, const BundleRecord& record,
                         std::string* path) {
  const std::string text = record_text(record);
  const whole::Content content = [&text](int fd) { return io::write_all(fd, text); };
  const std::string temporary =
      fido::temporary_name(holding + fido::bundle_record_name(clock), static_cast<long>(getpid()));
  if (!path->empty()) return whole::replace(*path, temporary, content, kRecordPolicy);
  const int start = clock.hundredths;
  // Preset so that the loop is entered; it goes on only while create fails because the name is
  // taken, and any other failure stops it. For example, at 10:20:30.00 with 0A141E00.BND taken,
  // the next try is 0A141E01.BND; a start of 255 wraps to 00.
  errno = EEXIST;
  for (int k = 0; k < kHundredthsValues && errno == EEXIST; ++k) {
    clock.hundredths = (start + k) % kHundredthsValues;
    *path = holding + fido::bundle_record_name(clock);
    if (whole::create(*path, temporary, content, kRecordPolicy)) return true;
  }
  // Cleared so that the caller keeps no name that was never created.
  path->clear();
  return false;
}

bool read_bundle_record(const std::string& path, BundleRecord* record) {
  int fd = dos::open_file(path, O_RDONLY);
  if (fd < 0) return false;
  std::string text(kRecordMax, '\0');
  const std::int64_t n = io::read_at(fd, text.data(), text.size(), 0);
  ::close(fd);
  // An empty file, a read error, or a read that fills the buffer (the file may be longer) is
  // refused.
  if (n <= 0 || static_cast<std::size_t>(n) == text.size()) return false;
  text.resize(static_cast<std::size_t>(n));
  // A whole record ends with its end line.
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "E\n") != 0) return false;
  std::istringstream lines(text);
  std::string line;
  BundleRecord r;
  // T and E are required, and the A and W lines must be either both present or both absent.
  bool archive = false, before = false, target = false, end = false;
  while (!end && std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "A") {
      // The archive counts as present only when its name is bare.
      archive = static_cast<bool>(in >> r.archive) && bare_name(r.archive);
    } else if (key == "W") {
      std::string word;
      in >> word;
      // "-" marks that there was no archive before, so r.before stays marked as not existing.
      if (word == "-") {
        before = true;
      } else {
        long long inode = 0, size = 0;
        std::istringstream device_word(word);
        long long device = 0;
        before = read_number(device_word, &device) && read_number(in, &inode) && read_number(in, &size);
        r.before = ArchiveIdentity{true, {static_cast<std::uint64_t>(device), static_cast<std::uint64_t>(inode), size, 0}};
      }
    } else if (key == "T") {
      std::string flavour;
      // The flavour must be exactly one character, so "HH" is refused.
      target = read_address(in, &r.target) && static_cast<bool>(in >> flavour) && flavour.size() == 1;
      if (target) r.flavour = flavour[0];
    } else if (key == "M") {
      BundleMember m;
      long long size = 0;
      // A bad member line refuses the whole record rather than being skipped.
      if (!(in >> m.name) || !fido::is_bundle_packet_name(m.name) || !read_address(in, &m.node) ||
          !read_number(in, &size)) {
        return false;
      }
      // The zone, where the line names one.
      std::string rest;
      if (in >> rest) {
        std::istringstream zone_word(rest);
        long long zone = 0;
        // The zone must be from 1 to 32767 with nothing after it, so "60 0" and "60 2 3" are
        // refused.
        if (!read_number(zone_word, &zone) || zone < 1 || zone > 32767 || in >> rest) return false;
        m.node.zone = static_cast<std::int16_t>(zone);
      }
      m.size = size;
      r.members.push_back(m);
    } else if (key == "K") {
      std::string name;
      in >> name;
      bool known = false;
      for (BundleMember& m : r.members) {
        // Every member of that name is marked, so a name listed twice is marked twice.
        if (m.name == name) m.taken = known = true;
      }
      if (!known) return false;
    } else if (key == "E") {
      end = true;
    } else {
      // An unknown key is refused, and so is an empty line, whose key stays empty.
      return false;
    }
  }
  // A record of only T and E is accepted with no members; on any refusal *record is left
  // untouched.
  if (!target || !end || archive != before) return false;
  *record = std::move(r);
  return true;
}

}  // namespace zarv
