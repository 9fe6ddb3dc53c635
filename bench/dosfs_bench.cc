// Times finding files by upper-case names in a directory of lower-case ones, for two
// directory sizes, and prints the time per size and their ratio (linear growth gives the
// ratio of the sizes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/dosfs.h"

namespace {

double seconds_to_open_all(const std::string& dir, int count) {
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/%08x.out", i);
    int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) ::close(fd);
  }
  dos::forget_directories();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/%08X.OUT", i);
    int fd = dos::open_file(dir + name, O_RDONLY);
    if (fd < 0) {
      std::perror(name);
      std::exit(1);
    }
    ::close(fd);
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : "/tmp";
  const int small = 4000, large = 20000;
  std::string dir_small = base + "/dosfs-bench-small", dir_large = base + "/dosfs-bench-large";
  mkdir(dir_small.c_str(), 0777);
  mkdir(dir_large.c_str(), 0777);
  double t_small = seconds_to_open_all(dir_small, small);
  double t_large = seconds_to_open_all(dir_large, large);
  std::printf("open %5d files by upper-case name: %.3f s\n", small, t_small);
  std::printf("open %5d files by upper-case name: %.3f s\n", large, t_large);
  std::printf("ratio %d/%d: %.2f (linear is %.1f)\n", large, small, t_large / t_small,
              static_cast<double>(large) / small);
  return 0;
}
