/*
 * Forks a program with pipes on its standard streams and exchanges lines with it. Bytes read go
 * both to a pending buffer, from which whole lines are cut, and to a full transcript. Stop, Wait
 * or the destructor reaps the process; Stop and Wait then set m_pid back to -1, so a later call
 * signals and waits for nothing.
 */
#include "tests/support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace kavo::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool pipeStderr) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  m_pid = fork();
  if (m_pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (pipeStderr) dup2(out[1], 2);
    close(in[1]);
    close(out[0]);
    // putenv keeps the pointer it gets; the strings of env outlive it here, since the child goes
    // straight on to execvp.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end, read would never report the end of the output.
  close(out[1]);
  m_in = in[1];
  m_out = out[0];
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) Stop(SIGKILL);
  if (m_in >= 0) close(m_in);
  if (m_out >= 0) close(m_out);
}

// Buffered lines are served before the deadline counts. With "ab\ncd" pending, line becomes "ab"
// and "cd" waits for its newline; a last line without one shows only in Output().
bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl = m_pending.find('\n');
    if (nl != std::string::npos) {
      line = m_pending.substr(0, nl);
      m_pending.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{m_out, POLLIN, 0};
    if (m_out < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = read(m_out, buf, sizeof buf);
    if (n <= 0) return false;
    m_pending.append(buf, static_cast<size_t>(n));
    m_all.append(buf, static_cast<size_t>(n));
  }
}

// One deadline covers all the lines read; lines without the part are consumed and stay only in
// Output().
std::string ChildProcess::ReadUntil(const std::string& part, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !ReadLine(line, static_cast<int>(left))) return {};
    if (line.find(part) != std::string::npos) return line;
  }
}

void ChildProcess::Send(const std::string& line) {
  std::string text = line + "\n";
  if (m_in < 0) return;
  ssize_t written = write(m_in, text.data(), text.size());
  (void)written;  // a program that ended shows in what the test reads next
}

// The result is the raw wait status: on Linux 9 after a SIGKILL, 768 after exit(3).
int ChildProcess::Stop(int sig) {
  if (m_pid <= 0) return -1;
  kill(m_pid, sig);
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
  return status;
}

int ChildProcess::Wait() {
  if (m_pid <= 0) return -1;
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kavo::test
