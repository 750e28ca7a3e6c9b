#pragma once
// A program run by a test with its standard input and output (and error,
// unless told otherwise) on pipes, read line by line while it runs; killed
// when the test ends. A bare program name is looked up on PATH.
#include <sys/types.h>

#include <string>
#include <vector>

namespace kavo::test {

class ChildProcess {
 public:
  // `env` holds "NAME=value" entries added to the program's environment.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                        bool pipeStderr = true);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next output line holding `part` (without its newline); empty at
  // the end of the output or after timeoutMs without a line.
  std::string ReadUntil(const std::string& part, int timeoutMs = 20000);
  // Everything printed so far, lines already read included.
  const std::string& Output() const { return m_all; }
  // The next output line (without its newline); false at the end of the
  // output or after timeoutMs without a line.
  bool ReadLine(std::string& line, int timeoutMs = 20000);
  void Send(const std::string& line);
  // Sends the signal and returns the exit status of waitpid.
  int Stop(int sig);
  // Waits for the program to end by itself; its exit code, -1 when killed.
  int Wait();

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_pending;
  std::string m_all;
};

}  // namespace kavo::test
