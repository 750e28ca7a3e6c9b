/*
 * Runs a benchmark phase by executing the same program again with its standard output on a pipe,
 * then picks the figures out of the collected text. PrintFigures in the child and ParseFigures in
 * the parent are the two ends of one text format, so they must change together.
 */
#include "bench/grid/ChildRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "bench/support/BenchMeasure.h"

namespace kavo::bench {

namespace {

Figures ParseFigures(const std::string& out) {
  Figures f;
  const size_t at = out.find("FIGURES ");
  if (at == std::string::npos) return f;
  // Skips the 8 characters of the marker. Without a newline the length becomes huge and substr
  // stops at the end of the text.
  std::istringstream line(out.substr(at + 8, out.find('\n', at) - at - 8));
  std::string pair;
  while (line >> pair) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) f[pair.substr(0, eq)] = std::atof(pair.c_str() + eq + 1);
  }
  return f;
}

}  // namespace

Figures RunPhase(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    // Reached only if execv fails; _exit leaves without running the exit handlers copied from the
    // parent.
    _exit(127);
  }
  // The parent must drop its own write end, or the read loop would never see the end of the pipe.
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ParseFigures(out);
}

Figures FiguresOf(const FrameFigures& f, Figures extra) {
  Figures out{{"seconds", f.seconds},    {"input", f.inputFps},           {"decoded", f.decodedFps},
              {"painted", f.paintedFps}, {"minpainted", f.minPaintedFps}, {"dropped", double(f.dropped)},
              {"cpu", f.cpuSeconds},     {"rss", double(PeakRssKiB())},   {"delay50", f.delayMedianMs},
              {"delay99", f.delayP99Ms}, {"server", f.serverCpuSeconds}};
  // insert keeps existing entries, so an extra value cannot replace a frame figure of the same
  // key.
  out.insert(extra.begin(), extra.end());
  return out;
}

void PrintFigures(const Figures& f) {
  std::printf("FIGURES");
  for (const auto& [key, value] : f) std::printf(" %s=%.6g", key.c_str(), value);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace kavo::bench
