// crash_check: the crash test's helper.
//   crash_check make DIR COUNT SEED      the node and its model in DIR
//   crash_check check DIR stop|final     the node's files against the model; status 0 when
//                                         nothing is lost or damaged (and, after a completing
//                                         rerun, nothing is left in flight or unsent)
//   crash_check kills TRACE COUNT        kill points spread over the file-changing calls, one
//                                         a line: "SYSCALL COUNT 0 INDEX" for a call of Zarv
//                                         (the tracer kills before it), "at INDEX 1 INDEX"
//                                         for one of a child (the group is killed after it)
//   crash_check fulls TRACE COUNT        full-disk points: "WRITES PWRITES PWRITEVS INDEX" per
//                                         line
//   crash_check calls TRACE              the number of file-changing calls of the trace
//   crash_check run TRACE SECONDS [--kill-at K] CMD...
//                                         CMD (a tracer writing to descriptor 3) stopped whole
//                                         when one of its processes is killed, or when the
//                                         trace shows K file-changing calls
//   crash_check points TRACE BASE ROOT COUNT
//                                         the steps of a traced run of the node at ROOT (BASE:
//                                         a copy of it before the run) where power cuts are
//                                         tried, "STEP LINE" a line, COUNT spread over the run;
//                                         status 2 when the replay of the whole trace does not
//                                         give the files at ROOT after the run
//   crash_check cut TRACE BASE ROOT STEP OUT SEEDS [POOL]
//                                         the files power cuts after STEP may leave, each
//                                         written as a node under OUT (kept, lost, worst,
//                                         random-1 to random-SEEDS; see power_cut.h), one line
//                                         each: "STATE HASH PENDING KEPT", the pending calls
//                                         and how many of them the state kept; with POOL (hard
//                                         links to the node's files made before the run), a
//                                         list OUT/STATE.pool for adopt
//   crash_check adopt LIST                once a state is moved to ROOT: the files that were in
//                                         the node before the run put back into their inodes
//   crash_check order TRACE BASE ROOT [--all]
//                                         status 1 when a destructive step of the run comes
//                                         before what replaces it is durable; names the first
//                                         (with --all, every one) and counts them by kind
//   (power_cut.h and sync_order.h say what the simulator models)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/crash/crash_model.h"
#include "tests/crash/crash_state.h"
#include "tests/crash/fs_trace.h"
#include "tests/crash/power_cut.h"
#include "tests/crash/stop_run.h"
#include "tests/crash/sync_order.h"
#include "tests/crash/trace_plan.h"

namespace {

int usage() {
  std::fputs("usage: crash_check make DIR COUNT SEED | check DIR stop|final | kills TRACE COUNT |\n"
             "       fulls TRACE COUNT | calls TRACE | run TRACE SECONDS CMD... |\n"
             "       points TRACE BASE ROOT COUNT | cut TRACE BASE ROOT STEP OUT SEEDS [POOL] | adopt LIST |\n"
             "       order TRACE BASE ROOT [--all]\n",
             stderr);
  return 2;
}

int check(const std::string& dir, const std::string& mode) {
  crash::Model model;
  if (!crash::read_model(dir + "/model.txt", &model)) {
    std::fprintf(stderr, "crash_check: no model in %s\n", dir.c_str());
    return 2;
  }
  const crash::StateCheck c = crash::check_node(dir, model);
  const bool final = mode == "final";
  bool ok = c.lost == 0 && c.damage == 0 && c.duplicates == 0;
  if (final) ok = ok && c.in_flight == 0 && c.leftovers == 0 && c.unsent == 0;
  std::printf("lost=%d duplicates=%d duplicate_nodes=%d damage=%d in_flight=%d unsent=%d leftovers=%d %s\n", c.lost,
              c.duplicates, c.duplicate_nodes, c.damage, c.in_flight, c.unsent, c.leftovers, ok ? "ok" : "FAILED");
  for (const std::string& note : c.notes) std::fprintf(stderr, "  %s\n", note.c_str());
  return ok ? 0 : 1;
}

// The trace and the node before the run, or a line and false.
bool load(const std::string& trace, const std::string& base, const std::string& root, std::vector<crash::SysCall>* calls,
          crash::Disk* disk) {
  std::string why;
  if (!crash::read_fs_trace(trace, calls, &why) || !crash::load_disk(base, root, disk, &why)) {
    std::fprintf(stderr, "crash_check: %s\n", why.c_str());
    return false;
  }
  return true;
}

bool replay_errors(const crash::Disk& disk) {
  for (const std::string& e : disk.errors) std::fprintf(stderr, "crash_check: the replay fails at %s\n", e.c_str());
  return !disk.errors.empty();
}

int points(const std::vector<std::string>& args) {
  std::vector<crash::SysCall> calls;
  crash::Disk disk;
  if (!load(args[1], args[2], args[3], &calls, &disk)) return 2;
  std::vector<int> lines;  // of each step
  for (const crash::SysCall& call : calls) {
    if (crash::replay_call(&disk, call) != crash::StepKind::none) lines.push_back(call.line);
  }
  if (replay_errors(disk)) return 2;
  const std::vector<std::string> diffs = crash::compare_view(disk.now, disk.root, 20);
  for (const std::string& d : diffs) std::fprintf(stderr, "crash_check: the replay differs from the run: %s\n", d.c_str());
  if (!diffs.empty() || lines.empty()) return 2;
  const int count = std::atoi(args[4].c_str());
  const int n = static_cast<int>(lines.size());
  int last = 0;
  for (int k = 0; k < count; ++k) {
    const int step = static_cast<int>((static_cast<long long>(k) * n) / count + n / (2 * count)) + 1;
    if (step <= last || step > n) continue;
    std::printf("%d %d\n", step, lines[static_cast<std::size_t>(step - 1)]);
    last = step;
  }
  return 0;
}

int cut(const std::vector<std::string>& args) {
  std::vector<crash::SysCall> calls;
  crash::Disk disk;
  if (!load(args[1], args[2], args[3], &calls, &disk)) return 2;
  const int step = std::atoi(args[4].c_str());
  const std::string& out = args[5];
  const int seeds = std::atoi(args[6].c_str());
  const std::string pool = args.size() > 7 ? args[7] : "";
  for (const crash::SysCall& call : calls) {
    if (disk.steps >= step) break;
    crash::replay_call(&disk, call);
  }
  if (replay_errors(disk)) return 2;
  std::vector<std::pair<std::string, crash::Cut>> cuts = {{"kept", crash::make_cut(disk, crash::CutKind::kept, 0)},
                                                          {"lost", crash::make_cut(disk, crash::CutKind::lost, 0)},
                                                          {"worst", crash::make_cut(disk, crash::CutKind::worst, 0)}};
  for (int k = 1; k <= seeds; ++k) {
    const unsigned seed = static_cast<unsigned>(step) * 7919u + static_cast<unsigned>(k);
    cuts.push_back({"random-" + std::to_string(k), crash::make_cut(disk, crash::CutKind::random, seed)});
  }
  for (const auto& [name, c] : cuts) {
    const std::vector<crash::Inode> view = crash::cut_view(disk, c);
    std::string why;
    if (!crash::write_view(view, out + "/" + name, &why)) {
      std::fprintf(stderr, "crash_check: %s\n", why.c_str());
      return 2;
    }
    if (!pool.empty()) {
      std::ofstream list(out + "/" + name + ".pool");
      for (const auto& [path, pooled] : crash::pooled_files(disk, view, disk.root, pool)) list << path << '\t' << pooled << '\n';
      if (!list) {
        std::fprintf(stderr, "crash_check: can't write %s/%s.pool\n", out.c_str(), name.c_str());
        return 2;
      }
    }
    int kept = 0;
    for (bool b : c.keep) kept += b ? 1 : 0;
    std::printf("%s %016llx %zu %d\n", name.c_str(), static_cast<unsigned long long>(crash::view_hash(view)),
                disk.pending.size(), kept);
  }
  return 0;
}

int adopt(const std::string& list_path) {
  std::ifstream list(list_path);
  if (!list) {
    std::fprintf(stderr, "crash_check: can't read %s\n", list_path.c_str());
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> files;
  std::string line;
  while (std::getline(list, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    files.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  std::string why;
  if (!crash::adopt_files(files, &why)) {
    std::fprintf(stderr, "crash_check: %s\n", why.c_str());
    return 2;
  }
  return 0;
}

int order(const std::vector<std::string>& args) {
  std::vector<crash::SysCall> calls;
  crash::Disk disk;
  if (!load(args[1], args[2], args[3], &calls, &disk)) return 2;
  const crash::OrderResult r = crash::check_order(calls, &disk, args.size() > 4);
  if (replay_errors(disk)) return 2;
  std::printf("destructive=%d early=%d %s\n", r.destructive, r.early, r.early == 0 ? "ok" : "FAILED");
  for (const auto& [kind, n] : r.early_by_kind) std::printf("early: %d %s\n", n, kind.c_str());
  for (const std::string& step : r.steps) std::printf("step: %s\n", step.c_str());
  if (r.early > 0) std::printf("first: %s\n", r.first.c_str());
  return r.early == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string& what = args[0];
  if (what == "make" && args.size() == 4) {
    std::string why;
    if (!crash::make_node(args[1], std::atoi(args[2].c_str()), static_cast<unsigned>(std::atoi(args[3].c_str())),
                          &why)) {
      std::fprintf(stderr, "crash_check: %s\n", why.c_str());
      return 1;
    }
    return 0;
  }
  if (what == "check" && args.size() == 3) return check(args[1], args[2]);
  if ((what == "kills" || what == "fulls" || what == "calls") && args.size() >= 2) {
    std::vector<crash::TraceCall> calls;
    if (!crash::read_trace(args[1], &calls)) {
      std::fprintf(stderr, "crash_check: no file-changing calls in %s\n", args[1].c_str());
      return 1;
    }
    if (what == "calls") {
      int children = 0;
      for (const crash::TraceCall& c : calls) children += c.in_child ? 1 : 0;
      std::printf("%zu %d\n", calls.size(), children);
      return 0;
    }
    if (args.size() != 3) return usage();
    const int count = std::atoi(args[2].c_str());
    if (what == "kills") {
      // Zarv's calls are reached by the tracer's injection; the children's by the count of
      // file-changing calls in the trace ("at K").
      for (const crash::TraceCall& c : crash::spread(calls, count)) {
        if (c.reachable && !c.in_child) {
          std::printf("%s %d %d %d\n", c.syscall.c_str(), c.count, 0, c.index);
        } else {
          std::printf("at %d 1 %d\n", c.index, c.index);
        }
      }
    } else {
      for (const crash::TraceCall& c : crash::spread(calls, count)) {
        std::printf("%d %d %d %d\n", c.writes_before + 1, c.pwrites_before + 1, c.pwritevs_before + 1, c.index);
      }
    }
    return 0;
  }
  if (what == "points" && args.size() == 5) return points(args);
  if (what == "cut" && (args.size() == 7 || args.size() == 8)) return cut(args);
  if (what == "adopt" && args.size() == 2) return adopt(args[1]);
  if (what == "order" && (args.size() == 4 || (args.size() == 5 && args[4] == "--all"))) return order(args);
  if (what == "run" && args.size() >= 4) {
    std::size_t first = 3;
    int kill_at = 0;
    if (args[3] == "--kill-at" && args.size() >= 6) {
      kill_at = std::atoi(args[4].c_str());
      first = 5;
    }
    const std::vector<std::string> command(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
    const crash::StopResult r = crash::run_stopped(command, args[1], std::atoi(args[2].c_str()), kill_at);
    if (r.timed_out) {
      std::printf("timeout\n");
      return 1;
    }
    if (r.killed) {
      std::printf("killed %s\n", r.victim.c_str());
      return 0;
    }
    std::printf("exited %d\n", r.status);
    return 0;
  }
  return usage();
}
