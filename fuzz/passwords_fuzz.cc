// The password file NIMBNODE.PWD: loaded from a file of the input's bytes; every password
// listed is found for its node, at most six characters.
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "nodecomp/passwords.h"
#include "nodecomp/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = fuzz::fresh_dir("passwords");
  const std::string path = dir + "NIMBNODE.PWD";
  fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
  nimbnode::PasswordList list;
  nimbnode::set_fatal_exit(fuzz::throw_program_exit);
  try {
    fuzz::check(nimbnode::load_passwords(path.c_str(), &list), "a password file could not be loaded");
  } catch (const fuzz::ProgramExit&) {
  }
  nimbnode::set_fatal_exit(nullptr);
  for (const nimbnode::PasswordRecord* r = list.head; r != nullptr; r = r->next) {
    fuzz::check(std::strlen(r->password) <= nimbnode::kPasswordMax, "a password longer than six characters");
    const char* found = nimbnode::find_password(list, r->net, r->node);
    fuzz::check(found != nullptr, "a listed node has no password");
  }
  nimbnode::clear_passwords(&list);
  return 0;
}
