// The list translated last time.
#include "nodexlat/last_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/dosfs.h"
#include "common/file_io.h"

namespace nodexlat {

namespace {

// Enough of a raw list for its header line.
constexpr std::size_t kHeadSize = 4096;
constexpr std::size_t kDayDigits = 3;

// NODELIST.nnn: three digits after the dot.
bool raw_list_name(const std::string& name) {
  if (name.size() <= kDayDigits + 1) return false;
  const std::size_t dot = name.size() - kDayDigits - 1;
  if (name[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The header of a raw list; false for a file that is none.
bool list_header(const std::string& path, fido::NodelistHeader* header) {
  const int fd = dos::open_file(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string head(kHeadSize, '\0');
  const std::int64_t got = io::read_up_to(fd, head.data(), head.size());
  ::close(fd);
  if (got <= 0) return false;
  head.resize(static_cast<std::size_t>(got));
  const fido::RawLines raw = fido::split_raw_lines(head);
  return fido::raw_kind_of(raw.lines) == fido::RawKind::list && fido::parse_nodelist_header(raw.lines[0], header);
}

// The modification time of a regular file.
bool modified(const std::string& path, struct timespec* when) {
  struct stat st;
  if (::stat(dos::resolve(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *when = st.st_mtim;
  return true;
}

}  // namespace

struct timespec outputs_time() {
  // The second before: never later than the files written after the outputs (the compiled
  // pair), which are then newer.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec -= 1;
  now.tv_nsec = kOutputsNanoseconds;
  return now;
}

bool translated_before(const std::string& output_dir, const fido::NodelistHeader& header, std::string* name) {
  std::string prefix = output_dir;
  if (prefix.empty() || !dos::is_separator(prefix.back())) prefix.push_back('/');
  struct timespec outputs;
  if (!modified(prefix + "NODELIST.BBS", &outputs)) return false;
  for (const std::string& found : dos::find_files(prefix + "NODELIST.*")) {
    fido::NodelistHeader last;
    struct timespec written;
    if (outputs.tv_nsec != kOutputsNanoseconds || !raw_list_name(found) || !modified(prefix + found, &written) ||
        written.tv_sec != outputs.tv_sec || written.tv_nsec != outputs.tv_nsec || !list_header(prefix + found, &last)) {
      continue;
    }
    const bool older = last.year != header.year ? last.year < header.year : last.day < header.day;
    if (!older) {
      *name = found;
      return true;
    }
  }
  return false;
}

}  // namespace nodexlat
