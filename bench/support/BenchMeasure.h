#pragma once
// Process-wide figures the benchmark programs print: CPU time, memory, the
// UI event loop run for a while, percentiles, and ffmpeg's bare decoding cost.
#include <string>
#include <vector>

namespace kavo::bench {

// User + system CPU seconds of this process (RUSAGE_SELF) or of its waited
// children (RUSAGE_CHILDREN).
double CpuSeconds(int who);

// User + system CPU seconds of another process so far (0 when it is gone).
double ProcessCpuSeconds(int pid);

// Peak resident memory of this process (VmHWM), KiB.
long PeakRssKiB();

// Runs the UI event loop for ms milliseconds, sleeping while it has nothing to do.
void RunFor(int ms);

// The q-quantile (0..1) of v; 0 for none.
double Percentile(std::vector<double> v, double q);

// Value of "--name" in argv, or fallback.
std::string Arg(int argc, char** argv, const char* name, const std::string& fallback);

// The comma-separated values of "--name" (none without it), and the list
// written so.
std::vector<std::string> ArgList(int argc, char** argv, const char* name);
std::string CommaList(const std::vector<std::string>& values);

}  // namespace kavo::bench
