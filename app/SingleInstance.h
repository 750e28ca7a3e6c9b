#pragma once
// One running program per user: a lock file held for the life of the
// program, and a local socket through which a second start asks the first
// to come to the front.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

class SingleInstance {
 public:
  explicit SingleInstance(const std::string& appName);
  ~SingleInstance();

  // True when this is the only instance (the lock is now held).
  bool Acquire();
  // Asks the running instance to come to the front; true when it answered.
  bool ActivateRunning();
  // While the first instance runs: `activate` is called for each request.
  void Listen(std::function<void()> activate);
  void Release();

 private:
  std::string m_name;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer* m_server = nullptr;
};
