/*
 * Runs several ffmpeg processes at once and measures their CPU time and picture counts over steady
 * windows. Start forks a process with a pipe for its progress, and Serve keeps draining these
 * pipes and reaping processes that end. MeasureFfmpegSteady waits for the first pictures, lets the
 * settle pass, then takes the difference between the readings at the two ends of a window. What is
 * known of a process lives in its Process entry, and StopAll must run on each way out once one has
 * started.
 */
#include "bench/support/FfmpegWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bench/support/BenchMeasure.h"

namespace kavo::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One ffmpeg process and what it has said on its progress pipe so far.
struct Process {
  pid_t pid = -1;
  int progress = -1;  // read end of its -progress pipe
  std::string pending;
  uint64_t pictures = 0;
  bool ended = false;
  int status = 0;
};

bool Start(const std::vector<std::string>& args, Process* p) {
  int fds[2];
  // Close-on-exec keeps the pipe ends out of the ffmpeg processes; dup2 clears the flag on the
  // copy that becomes standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> words = {"ffmpeg", "-progress", "pipe:1", "-stats_period", "0.2"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into words, which must stay unchanged until the exec.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    execvp("ffmpeg", argv.data());
    // Leaves without running the parent's exit handlers or flushing its copied buffers; 127 then
    // shows up in EndedWhy.
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  // Without this, the read loop in Drain would block once the pipe is empty.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  p->pid = pid;
  p->progress = fds[0];
  return true;
}

// Reads what the process has written: its "frame=N" lines count its pictures
// (decoded for a null output, copied for a remux).
void Drain(Process* p) {
  char buf[4096];
  for (ssize_t n; (n = read(p->progress, buf, sizeof buf)) > 0;) {
    p->pending.append(buf, size_t(n));
    // A line cut by the end of the buffer waits in pending: "frame=12", a newline and "fra" set
    // pictures to 12 and keep "fra".
    for (size_t eol; (eol = p->pending.find('\n')) != std::string::npos; p->pending.erase(0, eol + 1))
      if (p->pending.compare(0, 6, "frame=") == 0) p->pictures = std::strtoull(p->pending.c_str() + 6, nullptr, 10);
  }
}

void Reap(Process* p) {
  // A reaped process must not be waited for or signalled again, because its pid may be reused.
  if (!p->ended && waitpid(p->pid, &p->status, WNOHANG) == p->pid) p->ended = true;
}

// Keeps reading every pipe (a full pipe would stall ffmpeg) for ms.
void Serve(std::vector<Process>& ps, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    std::vector<pollfd> fds;
    for (Process& p : ps) fds.push_back({p.progress, POLLIN, 0});
    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
    poll(fds.data(), fds.size(), std::min(left, 50));
    for (Process& p : ps) {
      Drain(&p);
      Reap(&p);
    }
  }
}

double CpuOf(const std::vector<Process>& ps) {
  double cpu = 0;
  for (const Process& p : ps) cpu += ProcessCpuSeconds(p.pid);
  return cpu;
}

uint64_t PicturesOf(const std::vector<Process>& ps) {
  uint64_t n = 0;
  for (const Process& p : ps) n += p.pictures;
  return n;
}

std::string EndedWhy(const std::vector<Process>& ps) {
  int ended = 0, status = 0;
  // The count covers all ended processes, while the status is that of the last one in the list.
  for (const Process& p : ps)
    if (p.ended) ++ended, status = p.status;
  if (!ended) return {};
  const std::string how = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                              : "exit status " + std::to_string(WEXITSTATUS(status));
  return std::to_string(ended) + " of " + std::to_string(ps.size()) + " ffmpeg processes ended before the window (" +
         how + ")";
}

void StopAll(std::vector<Process>& ps) {
  // All are signalled before any is waited for, so they finish side by side within one shared
  // limit of 5 s.
  for (Process& p : ps)
    if (!p.ended) kill(p.pid, SIGINT);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  for (Process& p : ps) {
    while (!p.ended && Clock::now() < deadline) {
      // ffmpeg may still be writing progress while it finishes, and a full pipe would hold it up.
      Drain(&p);
      Reap(&p);
      if (!p.ended) usleep(10000);
    }
    if (!p.ended) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &p.status, 0);
    }
    close(p.progress);
  }
}

}  // namespace

bool MeasureFfmpegSteady(const FfmpegSteadyRun& run, FfmpegSteadyFigures* out, std::string* why) {
  *out = FfmpegSteadyFigures{};
  std::vector<Process> ps(run.commands.size());
  for (size_t i = 0; i < ps.size(); ++i)
    if (!Start(run.commands[i], &ps[i])) {
      // Drops the entries that never started: their pid is -1, and kill would take that as every
      // process it may signal.
      ps.resize(i);
      StopAll(ps);
      *why = "ffmpeg could not be started";
      return false;
    }
  auto fail = [&](const std::string& reason) {
    StopAll(ps);
    *why = reason;
    return false;
  };
  // The start: until every process has handled its first pictures.
  const Clock::time_point startDeadline = Clock::now() + std::chrono::milliseconds(run.waitMs);
  auto started = [&] {
    for (const Process& p : ps)
      if (p.pictures < uint64_t(run.firstPictures)) return false;
    return true;
  };
  while (!started()) {
    if (!EndedWhy(ps).empty()) return fail(EndedWhy(ps));
    if (Clock::now() >= startDeadline)
      return fail("not every ffmpeg process decoded its first pictures within " + std::to_string(run.waitMs / 1000) +
                  " s");
    Serve(ps, 50);
  }
  out->startupCpu = CpuOf(ps);
  Serve(ps, run.settleMs);
  for (double seconds : run.windowSeconds) {
    const double cpu0 = CpuOf(ps);
    const uint64_t pictures0 = PicturesOf(ps);
    const Clock::time_point t0 = Clock::now();
    // The clock and the counters are read outside the two edge calls, so the time those take
    // belongs to the window.
    if (run.atWindowEdge) run.atWindowEdge();
    Serve(ps, int(seconds * 1000));
    if (run.atWindowEdge) run.atWindowEdge();
    FfmpegSteadyFigures::Window w;
    w.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    w.cpu = CpuOf(ps) - cpu0;
    w.pictures = PicturesOf(ps) - pictures0;
    // Asked before the CPU check: a reaped process reads as 0 s, which can make the difference
    // negative and hide the real reason.
    if (!EndedWhy(ps).empty()) return fail(EndedWhy(ps));
    if (w.cpu <= 0) return fail("the ffmpeg processes used no CPU time in the window");
    out->windows.push_back(w);
  }
  StopAll(ps);
  return true;
}

std::vector<std::string> FfmpegDecodeNull(const std::vector<std::string>& input, bool oneThread) {
  std::vector<std::string> words = {"-nostdin", "-v", "error"};
  if (oneThread) words.insert(words.end(), {"-threads", "1"});  // an input option: the decoder's threads
  words.insert(words.end(), input.begin(), input.end());
  for (const char* w : {"-an", "-f", "null", "-"}) words.push_back(w);
  return words;
}

// A second rate of 0 gives 0, which avoids the division.
double RelativeChange(double was, double now) { return now > 0 ? std::fabs(was - now) / now : 0; }

}  // namespace kavo::bench
