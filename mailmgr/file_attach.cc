// File attaches and file requests while packing.
#include "mailmgr/file_attach.h"

#include <unistd.h>

#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/attach_lists.h"
#include "fido/holding_names.h"
#include "mailmgr/outbounds.h"

namespace zarv {
namespace {

// Opens a list for adding lines, created when missing; reports a failure.
bool open_destination_list(int* fd, const std::string& path) {
  if (*fd >= 0) return true;
  *fd = fido::open_list(path, true);
  if (*fd >= 0) return true;
  error_line(("\n\rCan't open " + path).c_str());
  return false;
}

// Appends lines to a list; a failure is reported and the list keeps none of them.
bool add_lines(int fd, const std::string& path, const std::string& lines, std::int64_t* mark) {
  if (fido::append_lines(fd, lines, mark)) return true;
  error_line(("\n\rError writing " + path).c_str());
  return false;
}

}  // namespace

bool attach_files(ZarvState& state, DestinationLists& lists, std::string_view subject, char flavour,
                  fido::NodeAddress destination, std::string* to_send) {
  if (lists.attach_fd < 0) {
    const fido::NodePlace place = node_place(state, destination);
    lists.attach_path = fido::attach_list_name(place.directory, place.files, fido::attach_letter(flavour));
  }
  if (!open_destination_list(&lists.attach_fd, lists.attach_path)) return false;
  to_send->clear();
  std::string lines;
  for (const std::string& word : fido::subject_words(subject)) {
    const std::vector<std::string> found = dos::find_files(word);
    if (found.empty()) {
      con_printf(" can't find file '%s' - not sent\r\n", word.c_str());
      carried_on(state);
      continue;
    }
    *to_send += fido::split_attach_name(word).name + " ";
    // The mailer finds names with their letter case: each line names the file as on disk.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (dos::is_separator(word[i])) cut = i + 1;
    }
    for (const std::string& name : found) {
      lines += dos::resolve(word.substr(0, cut) + name) + std::string(fido::kAttachLineEnd);
    }
  }
  return add_lines(lists.attach_fd, lists.attach_path, lines, &lists.attach_mark);
}

void undo_attach_lines(DestinationLists& lists) {
  if (lists.attach_fd < 0 || io::file_length(lists.attach_fd) <= lists.attach_mark) return;
  if (ftruncate(lists.attach_fd, static_cast<off_t>(lists.attach_mark)) != 0) {
    // The lines stay; the files are sent once more with the message packed again later.
  }
}

bool write_request_lines(const ZarvState& state, DestinationLists& lists, std::string_view subject,
                         fido::NodeAddress destination) {
  if (lists.request_fd < 0) {
    const fido::NodePlace place = node_place(state, destination);
    lists.request_path = fido::request_list_name(place.directory, place.files);
  }
  if (!open_destination_list(&lists.request_fd, lists.request_path)) return false;
  std::string lines;
  for (const std::string& word : fido::subject_words(subject)) {
    lines += fido::request_line(word) + std::string(fido::kRequestLineEnd);
  }
  return add_lines(lists.request_fd, lists.request_path, lines, nullptr);
}

void close_lists(DestinationLists& lists) {
  if (lists.attach_fd >= 0) ::close(lists.attach_fd);
  if (lists.request_fd >= 0) ::close(lists.request_fd);
  lists = DestinationLists{};
}

}  // namespace zarv
