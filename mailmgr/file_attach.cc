// File attaches and file requests: attach-list and request-list lines from a subject.
#include "mailmgr/file_attach.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/console.h"
#include "common/dosfs.h"
#include "mailmgr/holding_names.h"

namespace {

constexpr char kAttachLineEnd[] = "\n";
constexpr char kRequestLineEnd[] = "\r\n";

bool write_all(int fd, const std::string& bytes) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t file_length(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// Opens a list for appending, created when missing.
bool open_list(int* fd, const std::string& path) {
  if (*fd >= 0) return true;
  *fd = dos::open_file(path, O_WRONLY | O_CREAT | O_APPEND, 0666);
  return *fd >= 0;
}

// Appends lines to a list; on failure cuts it back to its length before and reports.
bool append_lines(int fd, const std::string& path, const std::string& lines, std::int64_t* mark) {
  std::int64_t before = file_length(fd);
  if (mark) *mark = before;
  if (before >= 0 && write_all(fd, lines)) return true;
  int saved = errno;
  if (before >= 0 && ftruncate(fd, static_cast<off_t>(before)) != 0) {
    // The list keeps part of the lines; nothing can be done about it here.
  }
  errno = saved;
  error_line(("\n\rError writing " + path).c_str());
  return false;
}

}  // namespace

AttachName split_attach_name(std::string_view word) {
  std::size_t cut = dos::last_component(word);
  return AttachName{std::string(word.substr(0, cut)), std::string(word.substr(cut))};
}

std::vector<std::string> subject_words(std::string_view subject) {
  std::vector<std::string> words;
  std::size_t i = 0;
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
  std::string name = split_attach_name(word).name;
  std::size_t comma = name.find(',');
  if (comma != std::string::npos) name.replace(comma, 1, " !");
  return name;
}

bool attach_files(const ZarvState& state, DestinationLists& lists, std::string_view subject, char flavour,
                  NodeAddress destination, std::string* to_send) {
  if (lists.attach_fd < 0) {
    lists.attach_path = attach_list_name(state.settings.holding_area, destination, attach_letter(flavour));
    if (!open_list(&lists.attach_fd, lists.attach_path)) {
      error_line(("\n\rCan't open " + lists.attach_path).c_str());
      return false;
    }
  }
  to_send->clear();
  std::string lines;
  for (const std::string& word : subject_words(subject)) {
    const std::vector<std::string> found = dos::find_files(word);
    if (found.empty()) {
      con_printf(" can't find file '%s' - not sent\r\n", word.c_str());
      continue;
    }
    *to_send += split_attach_name(word).name + " ";
    // The mailer finds names with their letter case: each line names the file as on disk.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (dos::is_separator(word[i])) cut = i + 1;
    }
    for (const std::string& name : found) lines += dos::resolve(word.substr(0, cut) + name) + kAttachLineEnd;
  }
  return append_lines(lists.attach_fd, lists.attach_path, lines, &lists.attach_mark);
}

void undo_attach_lines(DestinationLists& lists) {
  if (lists.attach_fd < 0 || file_length(lists.attach_fd) <= lists.attach_mark) return;
  if (ftruncate(lists.attach_fd, static_cast<off_t>(lists.attach_mark)) != 0) {
    // The lines stay; the files are sent once more with the message packed again later.
  }
}

bool write_request_lines(const ZarvState& state, DestinationLists& lists, std::string_view subject,
                         NodeAddress destination) {
  if (lists.request_fd < 0) {
    lists.request_path = request_list_name(state.settings.holding_area, destination);
    if (!open_list(&lists.request_fd, lists.request_path)) {
      error_line(("\n\rCan't open " + lists.request_path).c_str());
      return false;
    }
  }
  std::string lines;
  for (const std::string& word : subject_words(subject)) lines += request_line(word) + kRequestLineEnd;
  return append_lines(lists.request_fd, lists.request_path, lines, nullptr);
}

void close_lists(DestinationLists& lists) {
  if (lists.attach_fd >= 0) close(lists.attach_fd);
  if (lists.request_fd >= 0) close(lists.request_fd);
  lists = DestinationLists{};
}
