// Mail archives from elsewhere: the input as an archive file, its kind told and its members
// listed (ARC by walking its headers, the others through libarchive); for a kind other than
// ARC, the first member is read as well, within a limit.
#include <string>
#include <vector>

#include "fido/archive_members.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = fuzz::fresh_dir("archives");
  const std::string path = dir + "00000001.MO0";
  fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
  (void)fido::archive_kind_name(fido::archive_kind_of(data, size));
  const fido::ArchiveListing listing = fido::list_archive_members(path);
  if (listing.result == fido::ArchiveRead::ok && listing.kind != fido::ArchiveKind::arc &&
      !listing.members.empty()) {
    std::vector<unsigned char> bytes;
    std::string detail;
    const fido::ArchiveRead read = fido::read_archive_member(path, listing.members.front().name, 1 << 20, bytes, detail);
    fuzz::check(read != fido::ArchiveRead::ok || bytes.size() <= (1u << 20), "a member read past its limit");
  }
  if (listing.kind == fido::ArchiveKind::arc) {
    for (const fido::ArchiveMember& member : listing.members) {
      fuzz::check(member.offset < size, "an ARC member's header outside the archive");
    }
  }
  return 0;
}
