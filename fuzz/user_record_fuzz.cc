// The names and password typed for the first user: split from the input at line feeds. A
// record is built whole, or refused for a name or password too long; never written past.
#include <string>

#include "fido/user_record.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    parts[k] = input.substr(std::min(start, input.size()), end - std::min(start, input.size()));
    start = end + 1;
  }
  fido::UserRecord record{};
  const fido::UserRecordResult result = fido::build_user_record(parts[0], parts[1], parts[2], &record);
  if (result == fido::UserRecordResult::ok) {
    fuzz::check(record[fido::kUserNameOffset + fido::kUserNameSize - 1] == 0, "a user name without its NUL");
    fuzz::check(record[fido::kUserPasswordOffset + fido::kUserPasswordSize - 1] == 0, "a password without its NUL");
    fuzz::check(record[fido::kUserByte174Offset] == fido::kUserByte174Value, "a record without its fixed values");
  }
  return 0;
}
