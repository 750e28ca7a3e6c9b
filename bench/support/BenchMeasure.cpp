/*
 * Small measuring tools for the benchmark programs: CPU time from getrusage or /proc, peak memory,
 * a timed run of the Qt event loop, percentiles and command-line values. The functions share no
 * state; the list reader builds on the single-value one.
 */
#include "bench/support/BenchMeasure.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kavo::bench {

double CpuSeconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold spaces.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // Skipping the parenthesis and the space makes the first word read field 3, the process state;
  // utime and stime are fields 14 and 15.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Both are in clock ticks: 250 ticks at 100 per second give 2.5 s.
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // With 10 values, q = 0.5 takes index 5; q = 1 would give index 10 and is held at 9.
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
  // Stops one short of the end, so a name given last, without a value, yields the fallback.
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], name)) return argv[i + 1];
  return fallback;
}

std::vector<std::string> ArgList(int argc, char** argv, const char* name) {
  std::vector<std::string> values;
  std::istringstream list(Arg(argc, argv, name, ""));
  for (std::string v; std::getline(list, v, ',');)
    if (!v.empty()) values.push_back(v);
  return values;
}

std::string CommaList(const std::vector<std::string>& values) {
  std::string list;
  for (const std::string& v : values) list += (list.empty() ? "" : ",") + v;
  return list;
}

}  // namespace kavo::bench
