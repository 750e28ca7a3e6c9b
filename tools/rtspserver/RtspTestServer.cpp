#include "RtspTestServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kavo {
namespace {

const char kPython[] = "/usr/bin/python3";

std::string ScriptPath() { return std::string(KAVO_RTSPSERVER_DIR) + "/rtspserver.py"; }

}  // namespace

CRtspTestServer::~CRtspTestServer() { Stop(); }

bool CRtspTestServer::Available(std::string* why) {
  if (access(kPython, X_OK) != 0) {
    if (why) *why = "Debian's /usr/bin/python3 is not installed";
    return false;
  }
  std::string cmd = std::string(kPython) +
                    " -c \"import gi; gi.require_version('GstRtspServer','1.0'); gi.require_version('Gst','1.0');"
                    " from gi.repository import Gst, GstRtspServer; Gst.init(None);"
                    " import sys; sys.exit(0 if all(Gst.ElementFactory.find(e) for e in"
                    " ('x264enc','x265enc','mulawenc','rtph264pay','rtph265pay','rtppcmupay','videotestsrc'))"
                    " else 3)\" >/dev/null 2>&1";
  int rc = system(cmd.c_str());
  if (rc != 0) {
    if (why)
      *why = "GStreamer's RTSP server is not installed (gir1.2-gst-rtsp-server-1.0, python3-gi, "
             "gstreamer1.0-plugins-ugly/-bad/-good/-base)";
    return false;
  }
  return true;
}

bool CRtspTestServer::Start(std::string* error, int port, const std::string& size) {
  Stop();
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::string script = ScriptPath();
  std::string portArg = std::to_string(port);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The server must not outlive a test that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<const char*> argv{kPython, script.c_str(), "--port", portArg.c_str(), "--size", size.c_str(),
                                  "--user", User(), "--password", Password()};
    if (m_sharedCameras) argv.push_back("--shared-cameras");
    argv.push_back(nullptr);
    execv(kPython, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  m_pid = pid;
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fds[0], POLLIN, 0};
    if (poll(&pfd, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, n);
    size_t at = out.find("READY ");
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      m_port = atoi(out.c_str() + at + 6);
      close(fds[0]);
      return m_port > 0;
    }
  }
  close(fds[0]);
  if (error) *error = "rtspserver did not become ready: " + out;
  Kill();
  return false;
}

void CRtspTestServer::Reap() {
  if (m_pid > 0) {
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
  m_pid = -1;
}

void CRtspTestServer::Kill() {
  if (m_pid > 0) kill(m_pid, SIGKILL);
  Reap();
}

void CRtspTestServer::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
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
