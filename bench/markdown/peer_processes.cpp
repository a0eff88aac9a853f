// leafpress beside md4c-html's filter as whole processes: each input as
// "/// " lines for leafpress (one documentation block) and as bare Markdown
// for the filter, output to /dev/null, in alternating pairs. User time,
// system time, wall time and peak resident memory are the children's own
// (wait4), reported apart as medians.
//   peer_processes [--pairs N] LEAFPRESS MD4C_FILTER RS_FILE MD_FILE [RS_FILE MD_FILE]...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace {

struct Figures {
  double user = 0, system = 0, wall = 0, peak_mib = 0;
};

Figures run_once(const char* program, const char* input) {
  const auto start = std::chrono::steady_clock::now();
  const test_support::ProcessResult r =
      test_support::run_process(program, {}, {.stdin_path = input, .stdout_path = "/dev/null"});
  if (r.exit_status != 0) {
    std::fprintf(stderr, "%s < %s failed\n%s", program, input, r.err.c_str());
    std::exit(1);
  }
  return {r.user_seconds, r.system_seconds,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          static_cast<double>(r.peak_rss_kb) / 1024};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Figures medians(const std::vector<Figures>& runs) {
  std::vector<double> u, s, w, m;
  for (const Figures& f : runs) {
    u.push_back(f.user);
    s.push_back(f.system);
    w.push_back(f.wall);
    m.push_back(f.peak_mib);
  }
  return {median(u), median(s), median(w), median(m)};
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 15;
  int arg = 1;
  if (argc > 2 && std::string(argv[1]) == "--pairs") {
    pairs = std::max(1, std::atoi(argv[2]));
    arg = 3;
  }
  if (argc - arg < 4 || (argc - arg) % 2 != 0) {
    std::fprintf(stderr, "usage: peer_processes [--pairs N] LEAFPRESS MD4C_FILTER RS_FILE MD_FILE...\n");
    return 2;
  }
  const char* leafpress = argv[arg];
  const char* peer = argv[arg + 1];
  for (int i = arg + 2; i < argc; i += 2) {
    const char* rs = argv[i];
    const char* md = argv[i + 1];
    run_once(leafpress, rs);  // warm-up: both inputs in the page cache
    run_once(peer, md);
    std::vector<Figures> ours, theirs;
    for (int p = 0; p < pairs; ++p) {
      if (p % 2 == 0) {
        ours.push_back(run_once(leafpress, rs));
        theirs.push_back(run_once(peer, md));
      } else {
        theirs.push_back(run_once(peer, md));
        ours.push_back(run_once(leafpress, rs));
      }
    }
    std::vector<double> wall_ratios;
    for (int p = 0; p < pairs; ++p) wall_ratios.push_back(ours[p].wall / theirs[p].wall);
    std::sort(wall_ratios.begin(), wall_ratios.end());
    const Figures o = medians(ours), t = medians(theirs);
    std::printf("%s against %s, %d pairs, medians\n", rs, md, pairs);
    std::printf("  %-10s %10s %10s %10s %10s\n", "", "user s", "system s", "wall s", "peak MiB");
    std::printf("  %-10s %10.4f %10.4f %10.4f %10.1f\n", "leafpress", o.user, o.system, o.wall, o.peak_mib);
    std::printf("  %-10s %10.4f %10.4f %10.4f %10.1f\n", "md4c", t.user, t.system, t.wall, t.peak_mib);
    std::printf("  %-10s %9.2fx %9.2fx %9.2fx %9.2fx   (wall ratio of pairs: %.2fx to %.2fx)\n", "ratio",
                o.user / t.user, o.system / t.system, o.wall / t.wall, o.peak_mib / t.peak_mib, wall_ratios.front(),
                wall_ratios.back());
  }
  return 0;
}
