/*
 * Decides by a lock file which process is first, and reaches that process through a local socket.
 * Listen belongs after a successful Acquire, and ActivateRunning after a failed one. Both file
 * names come from RuntimeDir, so two starts find each other only when it resolves to the same
 * folder.
 */
#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include "sys/AppPaths.h"

namespace {
// The user's own runtime folder (mode 0700, the session's), else the data
// folder: never a fixed name in the shared /tmp that another user could take
// first.
QString RuntimeDir() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir()) return QString::fromLocal8Bit(runtime);
  return QString::fromStdString(kavo::DataDir());
}
QString SocketName(const std::string& app) {
  return QDir(RuntimeDir()).filePath(QString::fromStdString(app) + "-" + QString::number(getuid()) + ".socket");
}
QString LockPath(const std::string& app) { return QDir(RuntimeDir()).filePath(QString::fromStdString(app) + ".lock"); }
}  // namespace

SingleInstance::SingleInstance(const std::string& appName) : m_name(appName) {}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire() {
  m_lock = std::make_unique<QLockFile>(LockPath(m_name));
  // Zero also means a lock is not judged stale by age, however long the program runs.
  m_lock->setStaleLockTime(0);  // a lock left by a crashed run is recognised by its pid
  if (m_lock->tryLock(100)) return true;
  m_lock.reset();
  return false;
}

bool SingleInstance::ActivateRunning() {
  QLocalSocket socket;
  socket.connectToServer(SocketName(m_name));
  if (!socket.waitForConnected(1000)) return false;
  socket.write("activate\n");
  socket.waitForBytesWritten(1000);
  // The waits block without an event loop, each for up to a second.
  return socket.waitForReadyRead(1000) && socket.readAll().startsWith("ok");
}

void SingleInstance::Listen(std::function<void()> activate) {
  // A socket file left by a crash would make listen fail. Removing it is right only while holding
  // the lock, since otherwise it would cut off a running instance.
  QLocalServer::removeServer(SocketName(m_name));
  m_server = new QLocalServer;
  m_server->listen(SocketName(m_name));
  QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this, activate] {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::readyRead, client, [client, activate] {
        if (client->readAll().startsWith("activate")) {
          // Runs before the reply, so a callback that takes over a second makes the caller report
          // no answer.
          activate();
          client->write("ok\n");
          client->flush();
        }
        client->disconnectFromServer();
      });
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
  });
}

void SingleInstance::Release() {
  // The server goes before the lock: closing it removes the socket file, which could otherwise
  // belong to the next lock holder.
  delete m_server;
  m_server = nullptr;
  if (m_lock) m_lock->unlock();
  m_lock.reset();
}
