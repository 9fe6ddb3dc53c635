// Finding and reading the inputs.
#include "nodexlat/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/ascii.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/archive_members.h"
#include "fido/holding_names.h"
#include "fido/raw_nodelist.h"
#include "nodexlat/report.h"

namespace nodexlat {

namespace {

// Enough of a file for its first two lines.
constexpr std::size_t kHeadSize = 65536;
// The size limit in the words the reports use.
constexpr char kSizeLimitText[] = "64 MiB";

// How a file came: named on the command line, or found in a directory named there.
enum class Found { named, in_directory };

// A file that is no input: an error for one named, one line for one found in a directory.
int not_an_input(Found found, const std::string& name, const std::string& why) {
  // A file found in a directory only brings a passed-over line, and the scan goes on. A file named
  // on the command line stops the gathering with kExitInput.
  if (found == Found::in_directory) {
    report("passed over: " + name + ": " + why);
    return kExitDone;
  }
  report(name + ": " + why);
  return kExitInput;
}

int cannot_read(const std::string& name, const std::string& why) {
  // Unlike not_an_input, a read failure stops the gathering even for a file found in a directory.
  report(name + ": cannot be read: " + why);
  return kExitInput;
}

// Takes the text's first lines as a list's or a diff's.
int classify(XlatState* state, Found found, InputFile input, std::string_view text) {
  fido::RawLines raw = fido::split_raw_lines(text);
  // The kind comes from the first lines alone, which is why only the head of a file is read here.
  input.kind = fido::raw_kind_of(raw.lines);
  if (input.kind == fido::RawKind::neither) {
    return not_an_input(found, input.name,
                        "neither a raw nodelist, a nodediff nor an archive of one (its first line is no header line "
                        "with a day number)");
  }
  input.first_line = raw.lines[0];
  // Its result is not used here; reach_newest_list parses the base's header again from the full
  // text.
  fido::parse_nodelist_header(input.first_line, &input.header);
  state->inputs.push_back(std::move(input));
  return kExitDone;
}

int examine_archive(XlatState* state, Found found, const std::string& path) {
  fido::ArchiveListing listing = fido::list_archive_members(path);
  const std::string kind = fido::archive_kind_name(listing.kind);
  // An archive that cannot be opened and a damaged one are both read failures; the second also
  // names the archive kind.
  if (listing.result == fido::ArchiveRead::cannot_open) return cannot_read(path, listing.detail);
  if (listing.result != fido::ArchiveRead::ok) {
    return cannot_read(path, "a damaged " + kind + " archive (" + listing.detail + ")");
  }
  // Only an archive of exactly one member is taken.
  if (listing.members.size() != 1) {
    return not_an_input(found, path,
                        "the " + kind + " archive holds " + std::to_string(listing.members.size()) +
                            " members; an archive of one nodelist or nodediff is read");
  }
  const fido::ArchiveMember& member = listing.members[0];
  const std::string name = path + " (" + member.name + ")";
  // The size from the listing is checked first, and the member is then read with the same limit. A
  // member larger than its listing says is caught as too_large.
  if (member.size > kInputSizeMax) {
    return not_an_input(found, name, std::string("larger than ") + kSizeLimitText + ", more than any nodelist");
  }
  std::vector<unsigned char> bytes;
  std::string detail;
  const fido::ArchiveRead read = fido::read_archive_member(path, member.name, kInputSizeMax, bytes, detail);
  if (read == fido::ArchiveRead::too_large) {
    return not_an_input(found, name, std::string("larger than ") + kSizeLimitText + ", more than any nodelist");
  }
  if (read != fido::ArchiveRead::ok) return cannot_read(name, detail);
  // An archive inside an archive is refused rather than unpacked.
  if (fido::archive_kind_of(bytes.data(), bytes.size()) != fido::ArchiveKind::none) {
    return not_an_input(found, name, "an archive inside an archive; nested archives are not read");
  }
  InputFile input;
  input.name = name;
  input.path = path;
  input.member = member.name;
  // Only the head of the member is classified; load_input reads the whole member again later.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kHeadSize));
  return classify(state, found, std::move(input), text);
}

int examine_file(XlatState* state, Found found, const std::string& path) {
  int fd = dos::open_file(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_read(path, std::strerror(errno));
  std::string head(kHeadSize, '\0');
  const std::int64_t length = io::file_length(fd);
  // When the length cannot be found, no read is made and got is -1, with errno from that failure.
  const std::int64_t got = length < 0 ? -1 : io::read_up_to(fd, head.data(), head.size());
  // errno is saved before close, which may change it.
  const int reason = errno;
  ::close(fd);
  if (got < 0) return cannot_read(path, std::strerror(reason));
  head.resize(static_cast<std::size_t>(got));
  const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
  // The archive check comes before the size check, so a large archive is judged by its member's
  // size instead.
  if (fido::archive_kind_of(bytes, head.size()) != fido::ArchiveKind::none) return examine_archive(state, found, path);
  // length is at least 0 here, because a negative length gave got -1 above.
  if (static_cast<std::uint64_t>(length) > kInputSizeMax) {
    return not_an_input(found, path, std::string("larger than ") + kSizeLimitText + ", more than any nodelist");
  }
  InputFile input;
  input.name = path;
  input.path = path;
  return classify(state, found, std::move(input), head);
}

// The files of the nodelist directory that are never an input: the translation's outputs
// and the compiler's files.
bool nodelist_directory_file(std::string_view name) {
  // Names are compared without regard to case.
  for (std::string_view own : {"NODELIST.BBS", "nodelist.fon", "NODELIST.SYS", "NODELIST.IDX", "OVERSEAS.SYS",
                               "OVERSEAS.IDX", "NIMBNODE.PWD"}) {
    if (ascii::same_letters(name, own)) return true;
  }
  return false;
}

// The same device and inode mean the same file, even under another name or path.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int examine_directory(XlatState* state, const std::string& dir) {
  std::string prefix = dir;
  // A separator is added only when the directory does not already end in one.
  if (!dos::is_separator(prefix.back())) prefix.push_back('/');
  // The directory must be readable and searchable; otherwise the gathering stops.
  if (::access(dos::resolve(dir).c_str(), R_OK | X_OK) != 0) return cannot_read(dir, std::strerror(errno));
  struct stat control;
  // The control file is looked up once. When it cannot be found, no file is skipped as the control
  // file.
  const bool control_found = ::stat(dos::resolve(state->options.control_file).c_str(), &control) == 0;
  const std::vector<std::string> names = dos::find_files(prefix + "*.*");
  for (const std::string& name : names) {
    // Files in progress, the outputs and the control file are passed over without a line.
    if (fido::is_in_progress_name(name) || nodelist_directory_file(name)) continue;
    struct stat st;
    if (control_found && ::stat(dos::resolve(prefix + name).c_str(), &st) == 0 && same_file(st, control)) continue;
    int status = examine_file(state, Found::in_directory, prefix + name);
    // Only read failures stop the scan, since a file that is no input returns kExitDone here.
    if (status != kExitDone) return status;
  }
  return kExitDone;
}

}  // namespace

int gather_inputs(XlatState* state) {
  for (const std::string& input : state->options.inputs) {
    // Each command-line input is either a directory to scan or a file to examine; the first
    // failure stops the rest.
    const int status = dos::is_directory(input) ? examine_directory(state, input)
                                                : examine_file(state, Found::named, input);
    if (status != kExitDone) return status;
  }
  return kExitDone;
}

bool load_input(const InputFile& input, std::string* text, std::string* error) {
  // A member is read again from its archive, with the size limit.
  if (!input.member.empty()) {
    std::vector<unsigned char> bytes;
    if (fido::read_archive_member(input.path, input.member, kInputSizeMax, bytes, *error) != fido::ArchiveRead::ok) {
      return false;
    }
    text->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  int fd = dos::open_file(input.path, O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened gets length -1, so no read is made and the error comes from the
  // open's errno.
  const std::int64_t length = fd < 0 ? -1 : io::file_length(fd);
  if (length > static_cast<std::int64_t>(kInputSizeMax)) {
    ::close(fd);
    *error = std::string("larger than ") + kSizeLimitText;
    return false;
  }
  // Read straight into the text, with one byte more to see a file that has grown.
  text->resize(length < 0 ? 0 : static_cast<std::size_t>(length) + 1);
  // The buffer is one byte longer than the length, so a read that fills it shows the file grew. A
  // 1000-byte file gets 1001 bytes: reading 1001 is refused, while reading 900 is taken as the
  // shorter text.
  const std::int64_t got = length < 0 ? -1 : io::read_up_to(fd, text->data(), text->size());
  const int reason = errno;
  if (fd >= 0) ::close(fd);
  if (got < 0 || got > length) {
    *error = got < 0 ? std::strerror(reason) : "it changed while it was read";
    return false;
  }
  text->resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace nodexlat
