#include "core/CThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/Log.h"
#include "sys/ThreadAltStack.h"

namespace {

// What the thread and its handle share; outlives both.
struct ThreadStatus {
  std::mutex mutex;
  std::condition_variable tidKnown;
  pid_t tid = 0;
  bool published = false;  // the starter has stored (or dropped) the handle
  bool stored = false;     // ... and stored it: only then does Run run
  std::condition_variable publishedCv;
  std::atomic<bool> done{false};
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

}  // namespace

struct CThread::Handle {
  std::thread thread;
  std::shared_ptr<ThreadStatus> status;
};

CThread::CThread() : m_hThread(nullptr) {}

CThread::~CThread() {
  Handle* h = m_hThread.exchange(nullptr);
  if (!h) return;
  if (h->status->done) {
    h->thread.join();
  } else {
    WriteLog(3, "CThread: object deleted while its thread runs; the thread is left alone");
    h->thread.detach();
  }
  delete h;
}

DWORD CThread::ThreadProc(void* param) { return static_cast<CThread*>(param)->Run(); }

BOOL CThread::Start() {
  if (m_hThread.load()) return TRUE;
  auto* h = new Handle;
  h->status = std::make_shared<ThreadStatus>();
  std::shared_ptr<ThreadStatus> status = h->status;
  try {
    h->thread = std::thread([this, status] {
      // A stack overflow in Run is then reported too; the stack goes with the thread.
      kavo::InstallThreadAltStack();
      {
        std::lock_guard<std::mutex> lock(status->mutex);
        status->tid = static_cast<pid_t>(syscall(SYS_gettid));
      }
      status->tidKnown.notify_all();
      {
        // Run only once the handle is in place, so a Stop() from Run itself
        // finds its own handle.
        std::unique_lock<std::mutex> lock(status->mutex);
        status->publishedCv.wait(lock, [&] { return status->published; });
        // A Start that lost the race to another one ends its thread here:
        // Run runs once per started handle.
        if (!status->stored) {
          status->done = true;
          return;
        }
      }
      status->exitCode = ThreadProc(this);
      status->done = true;
    });
  } catch (...) {
    delete h;
    return m_hThread.load() ? TRUE : FALSE;
  }
  Handle* expected = nullptr;
  const bool stored = m_hThread.compare_exchange_strong(expected, h);
  {
    std::lock_guard<std::mutex> lock(status->mutex);
    status->stored = stored;
    status->published = true;
  }
  status->publishedCv.notify_all();
  if (!stored) {
    // Another Start won the race; this thread ends without running Run.
    h->thread.join();
    delete h;
  }
  return TRUE;
}

DWORD CThread::Suspend() { return 0xFFFFFFFF; }
DWORD CThread::Resume() { return 0xFFFFFFFF; }

BOOL CThread::SetPriority(int priority) {
  Handle* h = m_hThread.load();
  if (!h) return FALSE;
  pid_t tid;
  {
    std::unique_lock<std::mutex> lock(h->status->mutex);
    h->status->tidKnown.wait(lock, [&] { return h->status->tid != 0; });
    tid = h->status->tid;
  }
  int nice = std::clamp(-5 * priority, -20, 19);
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0 ? TRUE : FALSE;
}

BOOL CThread::GetExitCode(DWORD* code) {
  Handle* h = m_hThread.load();
  if (!h || !code) return FALSE;
  *code = h->status->done ? h->status->exitCode.load() : STILL_ACTIVE;
  return TRUE;
}

void CThread::Stop() {
  Handle* h = m_hThread.exchange(nullptr);
  if (!h) return;
  if (h->thread.get_id() == std::this_thread::get_id()) {
    h->thread.detach();
  } else {
    h->thread.join();
  }
  delete h;
}

DWORD CThread::Run() { return 0; }
