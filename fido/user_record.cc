// The host's user record.
#include "fido/user_record.h"

#include <string>

#include "common/bytes.h"
#include "common/title_case.h"

namespace fido {

UserRecordResult build_user_record(std::string_view first, std::string_view last,
                                   std::string_view password, UserRecord* record) {
  record->fill(0);
  std::string name;
  name.append(first).append(" ").append(last);
  if (name.size() > kUserNameSize - 1) return UserRecordResult::name_too_long;
  title_case(name);
  put_text(record->data() + kUserNameOffset, kUserNameSize, name);

  if (password.size() > kUserPasswordSize - 1) return UserRecordResult::password_too_long;
  std::string pass(password);
  title_case(pass);
  put_text(record->data() + kUserPasswordOffset, kUserPasswordSize, pass);

  put_u16le(record->data() + kUserWord130Offset, kUserWord130Value);
  put_u16le(record->data() + kUserWord140Offset, kUserWord140Value);
  (*record)[kUserByte174Offset] = kUserByte174Value;
  (*record)[kUserByte175Offset] = kUserByte175Value;
  return UserRecordResult::ok;
}

}  // namespace fido
