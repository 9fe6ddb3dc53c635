// Attach lists and request lists: their lines and how lines are added to them.
#include "fido/attach_lists.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/ascii.h"
#include "common/dosfs.h"
#include "common/file_io.h"

namespace fido {
namespace {

// Cuts the list back to its length before an append that failed, keeping the errno.
void cut_back(int fd, std::int64_t before) {
  // The errno of the failed write is kept so that a failed ftruncate cannot replace it; callers
  // read errno after a false return.
  int saved = errno;
  if (before >= 0 && ftruncate(fd, static_cast<off_t>(before)) != 0) {
    // The list keeps part of the lines; nothing more can be done about it here.
  }
  errno = saved;
}

}  // namespace

AttachName split_attach_name(std::string_view word) {
  // The split index comes from dos::last_component. "A:X.DAT" gives "A:" and "X.DAT", and an empty
  // word gives two empty parts.
  std::size_t cut = dos::last_component(word);
  return AttachName{std::string(word.substr(0, cut)), std::string(word.substr(cut))};
}

std::vector<std::string> subject_words(std::string_view subject) {
  std::vector<std::string> words;
  std::size_t i = 0;
  // Only the space character separates words, and runs of spaces give no empty words. The j > i
  // test drops the empty run left by trailing blanks.
  while (i < subject.size()) {
    while (i < subject.size() && subject[i] == ' ') ++i;
    std::size_t j = i;
    while (j < subject.size() && subject[j] != ' ') ++j;
    if (j > i) words.emplace_back(subject.substr(i, j - i));
    i = j;
  }
  return words;
}

std::string request_line(std::string_view word) {
  // Only the name part is written: "C:\\X\\Y.ZIP" gives "Y.ZIP". Only the first comma becomes "
  // !", so "A,b,c" gives "A !b,c".
  std::string name = split_attach_name(word).name;
  std::size_t comma = name.find(',');
  if (comma != std::string::npos) name.replace(comma, 1, " !");
  return name;
}

std::string archive_line(std::string_view path) {
  return std::string(1, kTruncateMark) + std::string(path) + std::string(kAttachLineEnd);
}

AttachLine read_attach_line(std::string_view line) {
  AttachLine out;
  // At most one leading mark is taken off. An empty line gives mark 0 and an empty path.
  if (!line.empty() && (line[0] == kTruncateMark || line[0] == kDeleteMark)) {
    out.mark = line[0];
    line.remove_prefix(1);
  }
  out.path = std::string(line);
  return out;
}

RequestLine read_request_line(std::string_view line) {
  RequestLine out;
  // The line is split at the first " !". With npos the name is the whole line. "A !b !c" gives
  // name "A" and password "b !c".
  const std::size_t marker = line.find(" !");
  out.name = std::string(line.substr(0, marker));
  if (marker != std::string_view::npos) {
    out.has_password = true;
    out.password = std::string(line.substr(marker + 2));
  }
  return out;
}

bool read_list_lines(int fd, std::size_t keep, const std::function<void(const ListLine&)>& line) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<char> block(kBlock);
  ListLine current;
  // last_cr survives from one block to the next, so a CR LF split across two reads is still seen
  // as one line end.
  bool last_cr = false;  // the line's last byte read is a CR
  std::int64_t at = 0;
  for (;;) {
    // Reads go by offset from 0, so the descriptor's file position does not matter. A read error
    // returns false, but lines already passed to the callback stay reported.
    const std::int64_t n = io::read_at(fd, block.data(), block.size(), at);
    if (n < 0) return false;
    for (std::int64_t i = 0; i < n; ++i) {
      const char c = block[static_cast<std::size_t>(i)];
      if (c == '\n') {
        // The CR is taken out of length, and out of bytes only if it was kept. With keep 4,
        // "ab\r\n" keeps "ab\r"; length goes from 3 to 2, size 3 > 2, so the CR is popped. With
        // keep 2 the CR was never kept.
        current.crlf = last_cr;
        if (last_cr) {
          --current.length;
          if (current.bytes.size() > current.length) current.bytes.pop_back();
        }
        line(current);
        current = ListLine{};
        // The next line starts at the byte after this LF: at (the block's file offset) plus i plus
        // 1.
        current.offset = at + i + 1;
        last_cr = false;
        continue;
      }
      if (current.bytes.size() < keep) current.bytes.push_back(c);
      ++current.length;
      last_cr = c == '\r';
    }
    // The loop ends only when a read returns 0. With n == 0 the inner loop does not run.
    if (n == 0) break;
    at += n;
  }
  // A file ending in LF leaves length 0 here, so no empty extra line is reported. An unended last
  // line keeps any trailing CR in its length and bytes, and its crlf stays false.
  if (current.length > 0) {
    current.ended = false;
    line(current);
  }
  return true;
}

int open_list(const std::string& path, bool create) {
  // O_APPEND sends every write to the end of the file whatever the offset. The mode matters only
  // when the file is created.
  return dos::open_file(path, O_RDWR | O_APPEND | (create ? O_CREAT : 0), 0666);
}

bool end_last_line(int fd) {
  const std::int64_t size = io::file_length(fd);
  // A negative size is an error and returns false. An empty list needs no line end and returns
  // true.
  if (size <= 0) return size == 0;
  char last = 0;
  // The last byte is read at size - 1. If it is not LF, kAttachLineEnd is written, and O_APPEND
  // puts it at the end.
  if (!io::read_exact_at(fd, &last, 1, size - 1)) return false;
  return last == '\n' || io::write_all(fd, kAttachLineEnd);
}

bool append_lines(int fd, std::string_view lines, std::int64_t* before) {
  // The length is taken before writing, so a failed or partial write can be cut back to it.
  // *before gets it even when it is -1.
  const std::int64_t length = io::file_length(fd);
  if (before) *before = length;
  if (length < 0) return false;
  if (io::write_all(fd, lines)) return true;
  cut_back(fd, length);
  return false;
}

bool append_list(int fd, int from) {
  const std::int64_t length = io::file_length(fd);
  if (length < 0) return false;
  // The first end_last_line keeps the copied first line from joining the list's last line. The
  // second one ends an unended last line copied from the other list. Any failed step cuts back to
  // the length taken before the first.
  if (end_last_line(fd) && io::copy_to_end(from, fd) && end_last_line(fd)) return true;
  cut_back(fd, length);
  return false;
}

bool list_names_file(int fd, std::string_view path) {
  std::string text;
  // The whole list is read into memory from its start.
  if (::lseek(fd, 0, SEEK_SET) < 0 || !io::read_to_end(fd, &text)) return false;
  std::size_t start = 0;
  // The <= test lets an unended last line be checked. After a trailing LF, start == size gives an
  // empty line, which cut == 0 skips.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    std::size_t cut = 0;
    while (cut < line.size() && static_cast<unsigned char>(line[cut]) > ' ') ++cut;
    if (cut > 0 && ascii::same_letters(line.substr(1, cut - 1), path)) return true;
    start = end + 1;
  }
  // errno 0 tells "no line names the path" apart from a read error.
  errno = 0;
  return false;
}

}  // namespace fido
