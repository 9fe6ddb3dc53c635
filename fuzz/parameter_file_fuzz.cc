// The host's parameter file: read from a file of the input's bytes; the own addresses it
// gives are the leading entries with a net above 0.
#include "fido/parameter_file.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Static, so one directory serves the whole process; each input overwrites NODE.PRM in it.
  static const std::string dir = fuzz::fresh_dir("parameter");
  const std::string path = dir + "NODE.PRM";
  fuzz::write_file(path, input);
  fido::ParameterData params;
  const fido::ParameterRead read = fido::read_parameter_file(path, &params);
  // Any input shorter than the full file size must be refused as unreadable, whatever its bytes.
  if (size < fido::kParameterFileSize) {
    fuzz::check(read == fido::ParameterRead::cannot_read, "a short parameter file was read");
    return 0;
  }
  // A full-size file may only be refused for its version, and then its first byte must differ from
  // kParamVersion.
  if (read != fido::ParameterRead::ok) {
    fuzz::check(read == fido::ParameterRead::wrong_version && data[0] != fido::kParamVersion,
                "a whole parameter file of the right version was not read");
    return 0;
  }
  fuzz::check(params.own_count <= fido::kOwnAddressMax, "more own addresses than the table holds");
  // Each listed own address has a positive net and is recognised as own.
  for (std::size_t k = 0; k < params.own_count; ++k) {
    fuzz::check(params.own[k].net > 0, "an own address with a net of 0 or less");
    fuzz::check(fido::is_own_address(params, params.own[k]), "an own address is not own");
  }
  fuzz::check(params.primary == params.own[0], "the primary address is not the first entry");
  return 0;
}
