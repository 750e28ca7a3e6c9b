/*
 * Runs a Python RTSP server as a child process and follows it through a pipe that carries its
 * standard output and error. Start forks, hands the read end to a reader thread and blocks until
 * that thread sees a READY line or the end of the output. Reap is the common end of a run: it
 * follows a successful waitpid, forgets the pid, joins the reader and records how the child died
 * if nobody asked for it. m_mutex guards what the reader shares with callers, and a global
 * registry lets one call collect the reports of all living server objects.
 */
#include "RtspTestServer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace kavo {
namespace {

const char kPython[] = "/usr/bin/python3";
constexpr size_t kTailLines = 40;
// The rest of a longer line is dropped up to its newline, so output without line breaks cannot
// grow the buffer.
constexpr size_t kMaxLineBytes = 400;
constexpr int kReadyTimeoutS = 30;

std::string ScriptPath() { return std::string(KAVO_RTSPSERVER_DIR) + "/rtspserver.py"; }

// Every server object of the process, for UnexpectedExits.
std::mutex g_registryMutex;
// Built on first use, so a server object constructed during static initialization of another
// source file can already register.
std::set<CRtspTestServer*>& Registry() {
  static std::set<CRtspTestServer*> servers;
  return servers;
}

// status is the raw value from waitpid, not an exit code: a raw 256 reads as "exited with status
// 1", a raw 9 as "killed by signal 9".
std::string DescribeStatus(pid_t pid, int status) {
  std::string how = "the test RTSP server (pid " + std::to_string(pid) + ") died: ";
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    return how + "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
  }
  return how + "exited with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

CRtspTestServer::CRtspTestServer() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  Registry().insert(this);
}

CRtspTestServer::~CRtspTestServer() {
  // Stopping comes before taking the registry lock, because it can wait about a second for the
  // child.
  Stop();
  std::lock_guard<std::mutex> lock(g_registryMutex);
  Registry().erase(this);
}

bool CRtspTestServer::Available(std::string* why) {
  if (access(kPython, X_OK) != 0) {
    if (why) *why = "Debian's /usr/bin/python3 is not installed";
    return false;
  }
  // The probe runs in an interpreter of its own. A failed import and a missing encoder (exit code
  // 3) both give a nonzero result and the same message.
  std::string cmd = std::string(kPython) +
                    " -c \"import gi; gi.require_version('GstRtspServer','1.0'); gi.require_version('Gst','1.0');"
                    " from gi.repository import Gst, GstRtspServer; Gst.init(None);"
                    " import sys; sys.exit(0 if all(Gst.ElementFactory.find(e) for e in"
                    " ('x264enc','x265enc','mulawenc','rtph264pay','rtph265pay','rtppcmupay','videotestsrc'))"
                    " else 3)\" >/dev/null 2>&1";
  int rc = system(cmd.c_str());
  if (rc != 0) {
    if (why)
      *why =
          "GStreamer's RTSP server is not installed (gir1.2-gst-rtsp-server-1.0, python3-gi, "
          "gstreamer1.0-plugins-ugly/-bad/-good/-base)";
    return false;
  }
  return true;
}

// Ends a previous run first, so one object has at most one child. A child that never becomes ready
// is killed before false is returned; one that died by itself keeps its exit report.
bool CRtspTestServer::Start(std::string* error, int port, const std::string& size) {
  Stop();
  m_size = size;
  int fds[2];
  // Close-on-exec: other programs a test starts must not hold the pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The strings are built before the fork and outlive the argument pointers that the child takes
  // from them.
  std::string script = ScriptPath();
  std::string portArg = std::to_string(port);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The server must not outlive a test that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever come; the changed parent
    // pid reveals that. The death signal is tied to the thread that forked, so that thread has to
    // live as long as the server is needed.
    if (getppid() != parent) _exit(1);
    // The copies made by dup2 do not inherit close-on-exec, so output still reaches the pipe after
    // execv.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    std::vector<const char*> argv{kPython,      script.c_str(), "--port", portArg.c_str(), "--size",
                                  size.c_str(), "--user",       User(),   "--password",    Password()};
    if (m_sharedCameras) argv.push_back("--shared-cameras");
    argv.push_back("--pattern");
    argv.push_back(m_cameraPattern.c_str());
    argv.push_back("--camera-audio");
    argv.push_back(m_cameraAudio.c_str());
    for (const std::string& arg : m_extraArgs) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execv(kPython, const_cast<char* const*>(argv.data()));
    // _exit skips the exit handlers and stream buffers copied from the parent. A failed execv
    // shows up as "exited with status 127".
    _exit(127);
  }
  // While the parent held this write end, the reader would never see the end of the output.
  close(fds[1]);
  m_pid = pid;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_partial.clear();
    m_eof = false;
    m_exit.clear();
    m_port = 0;
  }
  m_reader = std::thread([this, fd = fds[0]] { ReadOutput(fd); });
  if (WaitReady(error)) return true;
  Kill();
  return false;
}

// Only a failure whose text contains the server's own "FAILED to listen" line is retried; another
// cause returns at once. The deadline is checked after an attempt fails, so the last attempt may
// run past it.
bool CRtspTestServer::StartAgain(int port, std::string* error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartAgainS);
  std::string why;
  while (!Start(&why, port, m_size)) {
    if (why.find("FAILED to listen") == std::string::npos || std::chrono::steady_clock::now() > deadline) {
      if (error) *error = why;
      return false;
    }
    usleep(200000);
  }
  return true;
}

// Runs on the reader thread and owns fd. A read may end in the middle of a line, so m_partial
// carries the beginning over to the next read.
void CRtspTestServer::ReadOutput(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\n') {
        if (m_partial.size() < kMaxLineBytes) m_partial += buf[i];
        continue;
      }
      // The first READY line wins: "READY 8554" sets m_port to 8554, and later ones are kept as
      // ordinary output.
      if (m_port == 0 && m_partial.rfind("READY ", 0) == 0) m_port = atoi(m_partial.c_str() + 6);
      m_lines.push_back(std::move(m_partial));
      m_partial.clear();
      if (m_lines.size() > kTailLines) m_lines.pop_front();
    }
    m_changed.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> lock(m_mutex);
  // A dying process may leave a last line without a newline; it is kept for the report.
  if (!m_partial.empty()) m_lines.push_back(std::move(m_partial));
  m_eof = true;
  m_changed.notify_all();
}

bool CRtspTestServer::WaitReady(std::string* error) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait_for(lock, std::chrono::seconds(kReadyTimeoutS), [this] { return m_port > 0 || m_eof; });
  if (m_port > 0) return true;
  const bool closed = m_eof;
  // Alive may reap the child, which joins the reader and locks m_mutex again. Holding the lock
  // here would deadlock.
  lock.unlock();
  // Its output closes as it exits; give the exit a moment to be reaped.
  for (int i = 0; closed && i < 100 && Alive(); ++i) usleep(20000);
  if (error) {
    *error = Alive() ? "the test RTSP server did not become ready in " + std::to_string(kReadyTimeoutS) + " s" +
                           "; its last lines:\n" + Tail()
                     : ExitReport();
  }
  return false;
}

// A status of -1 means the end was asked for, so no report is stored. The child must already have
// been waited for.
void CRtspTestServer::Reap(int status) {
  const pid_t pid = m_pid;
  m_pid = -1;
  // Joined before locking, because the reader needs m_mutex to finish. After the join the last
  // lines are complete.
  JoinReader();
  std::lock_guard<std::mutex> lock(m_mutex);
  if (status >= 0) m_exit = DescribeStatus(pid, status);
}

void CRtspTestServer::JoinReader() {
  if (m_reader.joinable()) m_reader.join();
}

std::string CRtspTestServer::Tail() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string out;
  for (const std::string& line : m_lines) out += "  | " + line + "\n";
  return out.empty() ? "  (nothing)\n" : out;
}

// Not a plain query: it reaps a child that has ended. Without a child it returns true unless a
// report is stored, so true does not prove that a process exists.
bool CRtspTestServer::Alive() {
  if (m_pid <= 0) return m_exit.empty();
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
  Reap(status);
  return false;
}

std::string CRtspTestServer::ExitReport() {
  if (Alive()) return {};
  std::string exit;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    exit = m_exit;
  }
  return exit.empty() ? exit : exit + "; its last lines:\n" + Tail();
}

std::string CRtspTestServer::UnexpectedExits() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  std::string out;
  // A server that runs or was stopped on request adds an empty string.
  for (CRtspTestServer* server : Registry()) out += server->ExitReport();
  return out;
}

void CRtspTestServer::Kill() {
  // Alive is also true without a child, and kill with pid -1 would signal every process this user
  // may signal, hence the second test.
  if (Alive() && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    Reap(-1);
  }
}

void CRtspTestServer::Stop() {
  if (!Alive() || m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // 50 waits of 20 ms give the server about one second to end on SIGTERM before Kill takes over.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      Reap(-1);
      return;
    }
    usleep(20000);
  }
  Kill();
}

std::string CRtspTestServer::Url(const std::string& path) const {
  return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

}  // namespace kavo
