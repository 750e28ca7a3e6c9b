/*
 * Collects alarm log entries and writes them to disk on a thread of its own. Queue and SaveAlmInfo
 * share m_lstAlarmLog under m_csAlarmLog, while m_wakeMutex serves only the sleep and the exit
 * flag, so queueing never waits on the sleeping thread. Run prunes once, saves periodically and
 * saves a last time after Stop has set the flag.
 */
#include "alarms/CAlarmLogSaver.h"

#include "alarms/AlarmLogFiles.h"
#include "core/Log.h"
#include "sys/ThreadAltStack.h"

namespace {
constexpr time_t kPassSeconds = 10;
}

CAlarmLogSaver::CAlarmLogSaver(std::string root, Clock clock)
    : m_root(std::move(root)), m_clock(clock ? std::move(clock) : Clock([] { return time(nullptr); })) {}

CAlarmLogSaver::~CAlarmLogSaver() { Stop(); }

void CAlarmLogSaver::Start() {
  // A second Start while the thread exists does nothing; after Stop has joined it, a new one can
  // be started.
  if (m_thread.joinable()) return;
  m_bExitThread = false;
  m_thread = std::thread([this] {
    kavo::InstallThreadAltStack();
    Run();
  });
}

void CAlarmLogSaver::Stop() {
  {
    // Setting the flag under the mutex keeps it from landing between the waiter's test and its
    // sleep, where the notification would be lost until the timeout.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_bExitThread = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CAlarmLogSaver::Queue(AlarmLogEntry entry) {
  std::lock_guard<std::mutex> lock(m_csAlarmLog);
  m_lstAlarmLog.push_back(std::move(entry));
}

size_t CAlarmLogSaver::QueuedCount() const {
  std::lock_guard<std::mutex> lock(m_csAlarmLog);
  return m_lstAlarmLog.size();
}

void CAlarmLogSaver::Run() {
  DelOldAlmInfo();
  time_t noted = m_clock();
  while (!m_bExitThread) {
    const time_t now = m_clock();
    if (now - noted >= kPassSeconds || noted - now >= kPassSeconds) {
      noted = now;
      SaveAlmInfo();
    }
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_checkMs), [this] { return m_bExitThread.load(); });
  }
  // Alarms of the last seconds before the exit are written too.
  SaveAlmInfo();
}

void CAlarmLogSaver::SaveAlmInfo() {
  WriteLog(6, "SaveAlmInfo: Begin save the alarm information...");
  std::vector<AlarmLogEntry> batch;
  {
    std::lock_guard<std::mutex> lock(m_csAlarmLog);
    batch.swap(m_lstAlarmLog);
  }
  // Read once for the batch, so entries saved together share a day folder even if midnight passes
  // during the writing.
  const time_t now = m_clock();
  for (const AlarmLogEntry& entry : batch) {
    if (AppendAlarmLog(m_root, entry, now) == AlarmWrite::NoFolder)
      WriteLog(3, "CAlarmListDlg::SaveAlmInfo, make dir failed. dir=%sAlarm/%s", m_root.c_str(),
               AlarmDayFolderName(now).c_str());
  }
  WriteLog(6, "SaveAlmInfo: End save the alarm information...");
}

void CAlarmLogSaver::DelOldAlmInfo() { PruneAlarmFolders(m_root, m_clock()); }
