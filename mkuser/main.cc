// Vorl: creates the host's user file USER.BBS holding one user record.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/console.h"
#include "common/dosfs.h"
#include "fido/user_record.h"

namespace {

constexpr char kUserFile[] = "USER.BBS";

[[noreturn]] void fail_with_error(const char* label) {
  error_line(label);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  con_write("Vorl. Creates a User.Bbs file.\r\n");
  if (argc != 4) {
    con_write("ERROR.  Usage: Vorl firstname lastname password\r\n");
    return 1;
  }

  fido::UserRecord record;
  switch (fido::build_user_record(argv[1], argv[2], argv[3], &record)) {
    case fido::UserRecordResult::name_too_long:
      con_write("FIRST+LAST names must be 35 chars. or shorter.");
      return 1;
    case fido::UserRecordResult::password_too_long:
      con_write("PASSWORD must be 15 chars. or shorter.");
      return 1;
    case fido::UserRecordResult::ok:
      break;
  }

  errno = 0;
  int fd = dos::open_file(kUserFile, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) fail_with_error("Can't create USER.BBS");

  ssize_t written = write(fd, record.data(), record.size());
  if (written != static_cast<ssize_t>(record.size())) {
    if (written >= 0) errno = ENOSPC;
    fail_with_error("Error writing USER.BBS");
  }
  if (close(fd) != 0) fail_with_error("Error closing USER.BBS");

  con_write("USER.BBS created.\r\n");
  con_printf("Hello, %s.  Welcome to Nimb-Board.\r\n", argv[1]);
  return con_flush() ? 0 : 1;
}
