// Scratch directories for tests, and whole-file reads and writes inside them.
#include "tests/support/scratch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/dosfs.h"

namespace scratch {
namespace {

// Removes a file or a directory with everything in it, read-only directories included.
void remove_tree(const std::string& path) {
  // lstat does not follow a symbolic link, so a link to a directory is unlinked like a file and
  // the tree it points at is left alone. A path that is already gone just returns.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // Write permission on a directory is what lets its entries be removed. A 0555 directory, like
    // the one the Vorl tests lock, is opened up before its children go.
    chmod(path.c_str(), 0777);
    for (const std::string& name : list_dir(path)) remove_tree(path + "/" + name);
    // rmdir succeeds only on an empty directory, which is why the children go first; a failure
    // here is ignored.
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

Dir::Dir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, giving for example /tmp/nimb-test-XXXXXX. mkdtemp replaces
  // the six X's in place through the writable buffer of tmpl.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/nimb-test-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  if (!made) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path = made;
  // mkdtemp creates the directory with mode 0700.
  chmod(path.c_str(), 0777);
  // The DOS file layer keeps directory listings by inode, and a new directory may have the
  // inode of a removed one.
  dos::forget_directories();
}

Dir::~Dir() {
  if (!path.empty()) remove_tree(path);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void make_dir(const std::string& path) {
  // chmod runs even when the directory was already there, and it also restores any bits the umask
  // removed at creation.
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) ADD_FAILURE() << "mkdir " << path;
  chmod(path.c_str(), 0777);
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // Sorting by bytes puts upper-case names before lower-case ones, so USER.BBS comes before
  // user.bbs.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> contents(const std::string& path) {
  std::map<std::string, std::string> out;
  for (const std::string& name : list_dir(path)) {
    struct stat st;
    const std::string entry = path + "/" + name;
    // stat follows links, so a link to a directory shows as <dir>. An entry that stat cannot reach
    // is read as a file.
    const bool is_dir = stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out[name] = is_dir ? "<dir>" : read_file(entry);
  }
  return out;
}

}  // namespace scratch
