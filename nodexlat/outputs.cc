// Writing the outputs whole and together.
#include "nodexlat/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"
#include "fido/raw_nodelist.h"

namespace nodexlat {

namespace {

constexpr std::size_t kRawBlockLines = 1024;

// A raw list in its standard form, a block of lines at a time.
bool write_raw_list(int fd, const std::vector<std::string_view>& lines) {
  std::string block;
  for (std::size_t at = 0; at < lines.size(); at += kRawBlockLines) {
    block.clear();
    const std::size_t n = std::min(kRawBlockLines, lines.size() - at);
    fido::append_standard_lines(std::span(lines).subspan(at, n), &block);
    if (!io::write_all(fd, block)) return false;
  }
  return io::write_all(fd, std::string_view(&fido::kEndOfFileMark, 1));
}

}  // namespace

bool write_outputs(const std::string& dir, const std::vector<OutputFile>& files, std::string* error) {
  std::string prefix = dir;
  if (prefix.empty() || !dos::is_separator(prefix.back())) prefix.push_back('/');
  const long pid = static_cast<long>(::getpid());
  std::vector<whole::Part> parts;
  for (const OutputFile& file : files) {
    whole::Part p;
    p.path = dos::resolve(prefix + file.name);
    p.temporary = fido::temporary_name(p.path, pid);
    // The old file keeps a second name until every new one is in place.
    p.previous = fido::temporary_name(p.path + ".old", pid);
    p.content = [&file](int fd) {
      return file.raw_list != nullptr ? write_raw_list(fd, *file.raw_list) : io::write_all(fd, *file.bytes);
    };
    parts.push_back(std::move(p));
  }
  // A new file gets the old file's mode and group.
  const whole::Policy policy{whole::Durability::synced, whole::ModeFrom::old_file, 0666};
  std::size_t failed = 0;
  if (whole::replace_together(parts, fido::temporary_name(prefix + "NODELIST.together", pid), policy, &failed)) return true;
  *error = "cannot write " + (failed < parts.size() ? parts[failed].path : prefix) + ": " + std::strerror(errno);
  return false;
}

}  // namespace nodexlat
