// Attach and request lists, and the subjects they are made from: the input is a list's
// contents (found by name, appended to another list) and a subject (its words made lines).
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "fido/attach_lists.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const std::string dir = fuzz::fresh_dir("lists");

  // The list as found in the holding area: is the path of its first line named?
  const std::string from_path = dir + "00640002.FLO";
  fuzz::write_file(from_path, input);
  int from = fido::open_list(from_path, false);
  fuzz::check(from >= 0, "a list could not be opened");
  std::size_t first_end = 0;
  while (first_end < input.size() && static_cast<unsigned char>(input[first_end]) > ' ') ++first_end;
  if (first_end > 1) {
    fuzz::check(fido::list_names_file(from, input.substr(1, first_end - 1)),
                "a list does not name the path of its first line");
  }
  (void)fido::list_names_file(from, "C:\\FILES\\README.TXT");

  // Appended to a list with one line: the old line, then every line of this one, ended.
  const std::string to_path = dir + "00640002.CLO";
  const std::string old_line = "#C:\\OUT\\00000001.MO0\n";
  fuzz::write_file(to_path, old_line);
  int to = fido::open_list(to_path, false);
  fuzz::check(to >= 0, "a list could not be opened");
  fuzz::check(::lseek(from, 0, SEEK_SET) == 0, "a list could not be rewound");
  fuzz::check(fido::append_list(to, from), "a list could not be appended to another");
  std::string expected = old_line + std::string(input);
  if (!input.empty() && input.back() != '\n') expected += '\n';
  fuzz::check(fuzz::read_file(to_path) == expected, "an appended list is not the old lines and the new ones");
  ::close(from);
  ::close(to);

  // The same bytes as a subject: its words, each a request line and an attach name.
  std::size_t letters = 0;
  for (const std::string& word : fido::subject_words(input)) {
    fuzz::check(!word.empty() && word.find(' ') == std::string::npos, "a subject word is empty or has a blank");
    letters += word.size();
    const fido::AttachName name = fido::split_attach_name(word);
    fuzz::check(name.dir + name.name == word, "a word's directory and name do not make it up");
    (void)fido::request_line(word);
  }
  fuzz::check(letters <= input.size(), "a subject's words hold more than the subject");
  (void)fido::archive_line(input);
  return 0;
}
