/*
 * Runs blocking peer work on worker threads and brings answers back through the application's
 * event queue. Start appends a job to its lane and creates a thread only when the lane was empty;
 * that thread runs the lane's jobs until none is left. One mutex guards the lanes and the worker
 * list and is not held while work runs. AwaitPeerCall bypasses the lanes, using its own thread and
 * a nested event loop.
 */
#include "sys/PeerCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "sys/HandOff.h"
#include "sys/ThreadAltStack.h"

namespace kavo {
namespace {

struct Job {
  QPointer<QObject> receiver;
  bool answered;  // false: nobody waits for the answer
  PeerWork work;
};

struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

class Workers {
 public:
  ~Workers() { JoinAll(); }

  void Start(std::string lane, Job job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReapLocked();
    // A unique name such as #1 gives the call a lane to itself, so it waits for no other.
    if (lane.empty()) lane = "#" + std::to_string(++m_anonymous);
    std::deque<Job>& queue = m_lanes[lane];
    queue.push_back(std::move(job));
    if (queue.size() > 1) return;  // the lane's worker takes it after the one it runs
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back({std::thread([this, lane, finished] {
                           InstallThreadAltStack();
                           RunLane(lane);
                           *finished = true;
                         }),
                         finished});
  }

  void JoinAll() {
    // Joining happens outside the lock, since a worker needs it to finish its lane. The loop
    // repeats because running work may have started further workers meanwhile.
    for (;;) {
      std::list<Worker> workers;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        workers.swap(m_workers);
      }
      if (workers.empty()) return;
      for (Worker& w : workers) w.thread.join();
    }
  }

  int Running() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReapLocked();
    return static_cast<int>(m_workers.size());
  }

 private:
  void ReapLocked() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      if (!*it->finished) {
        ++it;
        continue;
      }
      // The flag is set as the thread's last step, so this join under the lock does not wait on
      // work.
      it->thread.join();
      it = m_workers.erase(it);
    }
  }

  // The job at the front stays queued while it runs, so a call made
  // meanwhile sees the lane busy and waits its turn.
  void RunLane(const std::string& lane) {
    for (;;) {
      Job job;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        job = m_lanes[lane].front();
      }
      std::function<void()> done = job.work();
      QCoreApplication* app = QCoreApplication::instance();
      if (job.answered && done && app)
        QMetaObject::invokeMethod(app, KAVO_HANDED_OFF([receiver = job.receiver, done] {
                                    // Checked on the application's thread when the answer arrives,
                                    // not when it is posted, so a receiver destroyed in between is
                                    // noticed.
                                    if (receiver) done();
                                  }),
                                  Qt::QueuedConnection);
      std::lock_guard<std::mutex> lock(m_mutex);
      std::deque<Job>& queue = m_lanes[lane];
      // Popping and erasing under the lock Start uses means a new job is either seen here or finds
      // no lane and gets a new thread.
      queue.pop_front();
      if (queue.empty()) {
        m_lanes.erase(lane);
        return;
      }
    }
  }

  std::mutex m_mutex;
  std::map<std::string, std::deque<Job>> m_lanes;
  std::list<Worker> m_workers;
  unsigned long m_anonymous = 0;
};

Workers& TheWorkers() {
  static Workers workers;
  return workers;
}

}  // namespace

void StartPeerCall(const std::string& lane, QObject* receiver, PeerWork work) {
  TheWorkers().Start(lane, Job{receiver, true, std::move(work)});
}

void PeerSend(const std::string& lane, std::function<void()> work) {
  TheWorkers().Start(lane, Job{nullptr, false, [work = std::move(work)]() -> std::function<void()> {
                                 work();
                                 return {};
                               }});
}

namespace {
int g_awaitDepth = 0;  // the application thread's waits in progress
}  // namespace

bool AwaitingPeer() { return g_awaitDepth > 0; }

void AwaitPeerCall(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or on another thread, there are no user-interface events to keep
  // going, so work runs in place.
  if (!app || QThread::currentThread() != app->thread()) return work();
  ++g_awaitDepth;
  QEventLoop wait;
  QPointer<QEventLoop> waiting(&wait);
  std::thread worker([&work, waiting, app] {
    InstallThreadAltStack();
    work();
    QMetaObject::invokeMethod(app, KAVO_HANDED_OFF([waiting] {
                                if (waiting) waiting->quit();
                              }),
                              Qt::QueuedConnection);
  });
  // A quit posted before exec starts is not lost: it stays queued until this loop processes it.
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  // exec can return early, for instance when the application quits; work is captured by reference
  // from the caller, so the thread must end first.
  worker.join();
  --g_awaitDepth;
}

void JoinPeerCalls() { TheWorkers().JoinAll(); }

int PeerCallsRunning() { return TheWorkers().Running(); }

}  // namespace kavo
