// Vorl: creates the host's user file USER.BBS holding one user record.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/program_version.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"
#include "fido/user_record.h"

namespace vorl {

constexpr char kUserFile[] = "USER.BBS";
constexpr char kOwnVersion[] = "1.0";

// Prints "label: system error text" and ends the program with exit code 1.
[[noreturn]] void fail_with_error(const char* label) {
  error_line(label);
  std::exit(1);
}

// Builds the record from the names and password; false, with the reason printed, when one
// is too long.
bool build_record(const char* first, const char* last, const char* password, fido::UserRecord* record) {
  switch (fido::build_user_record(first, last, password, record)) {
    case fido::UserRecordResult::name_too_long:
      con_write("FIRST+LAST names must be 35 chars. or shorter.");
      return false;
    case fido::UserRecordResult::password_too_long:
      con_write("PASSWORD must be 15 chars. or shorter.");
      return false;
    case fido::UserRecordResult::ok:
      break;
  }
  return true;
}

// Creates USER.BBS, which must not exist in any letter case, holding the record. The file
// holds the password in the clear, as the host reads it: only its owner (the user the host
// runs as) may read it. It is written under a temporary name and given its own only when
// whole, so that no half-written user file ever stands in the way of the next run. A
// failure ends the program.
void create_user_file(const fido::UserRecord& record) {
  if (dos::exists(kUserFile)) {
    errno = EEXIST;
    fail_with_error("Can't create USER.BBS");
  }
  bool write_failed = false;
  const whole::Content content = [&](int fd) {
    write_failed = !io::write_all(fd, record.data(), record.size());
    return !write_failed;
  };
  // A user file made meanwhile is never replaced.
  const whole::Policy policy{whole::Durability::synced, whole::ModeFrom::directory, 0600};
  if (!whole::create(kUserFile, fido::temporary_name(kUserFile, static_cast<long>(getpid())), content, policy)) {
    fail_with_error(write_failed ? "Error writing USER.BBS" : "Can't create USER.BBS");
  }
}

}  // namespace vorl

int main(int argc, char** argv) {
  const std::string_view only = argc == 2 ? argv[1] : "";
  if (only == "--version") {
    con_write(nimb::version_text("Vorl", vorl::kOwnVersion));
    return con_flush() ? 0 : 1;
  }
  con_write("Vorl. Creates a User.Bbs file.\r\n");
  if (only == "--help") {
    con_write("Usage: Vorl firstname lastname password\r\n");
    return con_flush() ? 0 : 1;
  }
  if (argc != 4) {
    con_write("ERROR.  Usage: Vorl firstname lastname password\r\n");
    return 1;
  }
  fido::UserRecord record;
  if (!vorl::build_record(argv[1], argv[2], argv[3], &record)) return 1;
  vorl::create_user_file(record);
  con_write("USER.BBS created.\r\n");
  con_printf("Hello, %s.  Welcome to Nimb-Board.\r\n", argv[1]);
  return con_flush() ? 0 : 1;
}
