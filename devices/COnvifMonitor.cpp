/*
 * Watches ONVIF cameras with two independent loops. StateLoop asks each registered entry whether
 * it is reachable and posts a message when that changes. InfoLoop fills in the device information
 * of records that lack it, finds missing service addresses and subscribes to alarms, which come
 * back through OnvifAlarmCallBack. The entries in g_vecOnvifDev are guarded by g_csOnvifDev and
 * the device records by g_csDevInfo. Camera calls are made with neither lock held, so records are
 * copied first and looked up again afterwards.
 */
#include "devices/COnvifMonitor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/DeviceBlocks.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/NetProbe.h"
#include "core/WindowMessages.h"
#include "devices/IDevicesHost.h"
#include "sdk/vistel/IVistel.h"
#include "sys/MsgTarget.h"
#include "sys/TextCodec.h"

// Owns its entries through plain pointers; RemoveOnvifDev takes an entry out and deletes it.
std::vector<OnvifDevEntry*> g_vecOnvifDev;
std::mutex g_csOnvifDev;

namespace {

constexpr DWORD kPollPeriodMs = 60000;
constexpr int kMaxInfoTries = 3;

const OnvifDevInfoBlock& InfoBlock(const DevInfo& dev) {
  return *reinterpret_cast<const OnvifDevInfoBlock*>(dev.OnvifDevInfo);
}

// WM_ONVIF_DEVSTATE with a new entry holding the address, the login it
// concerns and the state; `replaceUnknown` lets the handler lift an error
// state.
void PostState(const char* addr, const char* user, const char* password, int state, int replaceUnknown) {
  auto entry = std::make_unique<OnvifDevEntry>();
  std::memset(entry.get(), 0, sizeof *entry);
  kavo::CopyField(entry->addr, addr);
  kavo::CopyField(entry->user, user);
  kavo::CopyField(entry->password, password);
  entry->state = state;
  PostOwnedMessage(DevicesHost().MainTarget(), WM_ONVIF_DEVSTATE, replaceUnknown, std::move(entry));
}

// Pauses in short slices so a stop request is seen soon.
void PauseUnless(COnvifMonitor& m, int ms, const std::function<bool()>& stop) {
  for (int waited = 0; waited < ms && !stop(); waited += 50) m.sleep(std::min(50, ms - waited));
}

// One device to ask for its information (or, without an address, to find
// its service address first).
struct OvfGetInfo {
  char addr[256];
  char ip[256];
  char user[40];
  char password[40];
};

// A record that was read and may subscribe to its alarms.
struct PendingSubscription {
  std::string addr, devId, devName, eventUrl, user, password;
};

// What the camera told with one login belongs to the records of that
// login only: two entries of one address may hold different logins.
bool SameLogin(const DevInfo& dev, const char* addr, const char* user, const char* password) {
  return std::strcmp(dev.OnvifSerAddr, addr) == 0 && std::strcmp(dev.LoginName, user) == 0 &&
         std::strcmp(dev.LoginPsw, password) == 0;
}

// The caller must hold g_csDevInfo for as long as it uses the result, which points into the list.
// Null means the record was removed or changed in the meantime.
DevInfo* FindRecord(const PendingSubscription& s) {
  for (DevInfo& dev : g_lstDevInfo)
    if (dev.OnvifDev == 1 && s.addr == dev.OnvifSerAddr && s.devId == dev.DevId && s.devName == dev.DevName)
      return &dev;
  return nullptr;
}

}  // namespace

int AddOnvifDev(DevInfo* dev) {
  if (!dev) return -1;
  auto* entry = new OnvifDevEntry;
  std::memset(entry, 0, sizeof *entry);
  // Differs from both poll results, 0 and 1, so the first poll is sure to report a state. The
  // zeroed poll tick makes that poll due at once.
  entry->state = -10;
  kavo::CopyField(entry->addr, dev->OnvifSerAddr);
  GetHostFromUrl(dev->OnvifSerAddr, entry->host, sizeof entry->host);
  kavo::CopyField(entry->user, dev->LoginName);
  kavo::CopyField(entry->password, dev->LoginPsw);
  std::lock_guard<std::mutex> lock(g_csOnvifDev);
  g_vecOnvifDev.push_back(entry);
  return 0;
}

int RemoveOnvifDev(OnvifDevEntry* entry) {
  if (!entry) return -1;
  std::lock_guard<std::mutex> lock(g_csOnvifDev);
  // The search compares pointers without following them, so an entry that is no longer listed does
  // no harm and is not deleted twice.
  auto it = std::find(g_vecOnvifDev.begin(), g_vecOnvifDev.end(), entry);
  if (it != g_vecOnvifDev.end()) {
    g_vecOnvifDev.erase(it);
    delete entry;
  }
  return 0;
}

int OnvifAlarmCallBack(OVF_ALARM_INFO* info, void*) {
  // Types of 0 and below are not passed on as alarms.
  if (!info || info->nAlarmType <= 0) return 0;
  std::unique_ptr<DevAlarmMessage> alarm(new (std::nothrow) DevAlarmMessage);
  if (!alarm) return -1;
  std::memset(alarm.get(), 0, sizeof *alarm);
  alarm->src.nKind = _DEV_ALARM_SRC::byOnvifAddress;
  // Reads at most 63 characters, so the address needs no terminator within that range.
  kavo::CopyText(alarm->src.szIPAddr, sizeof alarm->src.szIPAddr,
                 std::string_view(info->szAddr, strnlen(info->szAddr, 63)));
  _DEV_ALARM_INFO& a = alarm->info;
  a.nYear = info->wTime[0];
  a.nMonth = info->wTime[1];
  // The day of the week sits at index 2, before the day of the month, as in the Windows SYSTEMTIME
  // layout.
  a.nDayOfWeek = info->wTime[2];
  a.nDay = info->wTime[3];
  a.nHour = info->wTime[4];
  a.nMinute = info->wTime[5];
  a.nSecond = info->wTime[6];
  a.nAlarmType = info->nAlarmType;
  a.nState = 1;
  a.nReserved = 1;
  kavo::CopyText(a.szText, sizeof a.szText, std::string_view(info->szText, strnlen(info->szText, sizeof info->szText)));
  PostOwnedMessage(DevicesHost().MainTarget(), WM_DEV_ALARM, 0, std::move(alarm));
  return 0;
}

COnvifMonitor& COnvifMonitor::Instance() {
  static COnvifMonitor monitor;
  return monitor;
}

COnvifMonitor::COnvifMonitor() {
  tick = [] {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

// Just queues the entry and leaves the deletion to StatePass, which may be using it without a lock
// at this moment. The two mutexes are taken one after the other, not nested.
int COnvifMonitor::RemoveOnvifMonitor(const char* addr) {
  if (!addr) return -1;
  OnvifDevEntry* found = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_csOnvifDev);
    for (OnvifDevEntry* e : g_vecOnvifDev)
      if (std::strcmp(e->addr, addr) == 0) {
        found = e;
        break;
      }
  }
  if (!found) return 0;
  std::lock_guard<std::mutex> lock(m_inboxMutex);
  // One request per entry: a repeated removal must not outlive the entry.
  if (std::find(m_inbox.begin(), m_inbox.end(), found) == m_inbox.end()) m_inbox.push_back(found);
  return 0;
}

// Handles at most one removal, then polls the entries that are due. Returns false when no entries
// are left, so that the loop can pause longer.
bool COnvifMonitor::StatePass() {
  OnvifDevEntry* remove = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    if (!m_inbox.empty()) {
      remove = m_inbox.front();
      m_inbox.pop_front();
    }
  }
  // Done before the pointers are copied, so the polling below cannot meet the deleted entry.
  if (remove) RemoveOnvifDev(remove);
  std::vector<OnvifDevEntry*> entries;
  {
    std::lock_guard<std::mutex> lock(g_csOnvifDev);
    // Copies the pointers and not the entries: results are written back to the real ones, while
    // the lock is free during the camera calls.
    entries = g_vecOnvifDev;
  }
  if (entries.empty()) return false;
  const DWORD now = tick();
  for (OnvifDevEntry* e : entries) {
    // Unsigned subtraction keeps the interval right when the 32-bit tick wraps: last 4294960000
    // and now 5000 give 12296 ms, still below the period.
    if (e->dwLastPollTick != 0 && now - e->dwLastPollTick < kPollPeriodMs) continue;
    // Zero is reserved for "not polled yet", so a tick of exactly 0 is stored as 1.
    e->dwLastPollTick = now ? now : 1;
    char caps[kOnvifCapabilitiesSize] = {};
    const int result = Vistel().GetCapabilities(e->addr, e->user, e->password, caps);
    // A device that refuses the credentials still answers: it is reachable.
    const int state = result == 0 || result == -99 ? 1 : 0;
    if (state == e->state) continue;
    e->state = state;
    // The message gets its own copy, because the entry may be deleted before the main window reads
    // it.
    PostOwnedMessage(DevicesHost().MainTarget(), WM_ONVIF_DEVSTATE, 0, std::make_unique<OnvifDevEntry>(*e));
  }
  return true;
}

// Rests 200 ms after a pass with entries and 300 ms after an empty one; the period of 60 seconds
// is kept per entry in StatePass.
void COnvifMonitor::StateLoop(const std::function<bool()>& stop) {
  while (!stop()) PauseUnless(*this, StatePass() ? 200 : 300, stop);
}

// Works in three steps: copy the open requests under the lock, ask the cameras without it, then
// lock again to store the answers in every record with the same address and login.
void COnvifMonitor::InfoPass() {
  std::vector<OvfGetInfo> queue;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& dev : g_lstDevInfo) {
      if (dev.OnvifDev != 1 || InfoBlock(dev).nProfileCount > 0 || dev.OnvifInfoTries >= kMaxInfoTries) continue;
      if (!dev.OnvifSerAddr[0] && !dev.IPAddr[0]) continue;
      // Counted when the request is queued, so a failed address lookup uses up a try as well.
      // After three tries the record is left alone.
      ++dev.OnvifInfoTries;
      OvfGetInfo q{};
      kavo::CopyField(q.addr, dev.OnvifSerAddr);
      kavo::CopyField(q.ip, dev.IPAddr);
      kavo::CopyField(q.user, dev.LoginName);
      kavo::CopyField(q.password, dev.LoginPsw);
      queue.push_back(q);
    }
  }
  for (OvfGetInfo& q : queue) {
    // A record whose service address was never found is looked up by its
    // address first, then registered for the state poll like any other.
    if (!q.addr[0]) {
      char url[256] = {};
      if (Vistel().GetAddrByIP(q.ip, url) != 0 || !url[0]) continue;
      kavo::CopyField(q.addr, url);
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      for (DevInfo& dev : g_lstDevInfo)
        if (dev.OnvifDev == 1 && !dev.OnvifSerAddr[0] && std::strcmp(dev.IPAddr, q.ip) == 0) {
          // AddOnvifDev takes g_csOnvifDev while g_csDevInfo is held. Code that needs both must
          // keep this order, or two threads could block each other.
          kavo::CopyField(dev.OnvifSerAddr, url);
          AddOnvifDev(&dev);
        }
    }
    auto block = std::make_unique<OnvifDevInfoBlock>();
    std::memset(block.get(), 0, sizeof *block);
    const int result = Vistel().GetDevInfo(q.addr, q.user, q.password, block.get());
    if (result == -99) {
      WriteLog(3, "COnvifMonitor: %s refused the login of user %s (wrong user name or password)", q.addr, q.user);
      // State -1 stands for a refused login; the final 1 lets the handler replace the state it
      // has.
      PostState(q.addr, q.user, q.password, -1, 1);
    }
    if (result != 0) continue;
    std::vector<PendingSubscription> subscribe;
    {
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      for (DevInfo& dev : g_lstDevInfo) {
        if (!SameLogin(dev, q.addr, q.user, q.password)) continue;
        // Once the stored block has a profile count above 0, the test at the start of the pass
        // skips this record.
        std::memcpy(dev.OnvifDevInfo, block.get(), kOnvifDevInfoSize);
        if (dev.OnvifAlarmHandle == 0 && block->nSupportEvents != 0 && block->szEventServiceUrl[0])
          subscribe.push_back(
              {dev.OnvifSerAddr, dev.DevId, dev.DevName, block->szEventServiceUrl, dev.LoginName, dev.LoginPsw});
        // A record still marked as refused has now been read with its login, so the error state is
        // lifted.
        if (dev.Online == -1) PostState(q.addr, q.user, q.password, 1, 1);
      }
    }
    // The subscription talks to the camera: never while the list is locked.
    for (const PendingSubscription& s : subscribe) {
      const int handle = Vistel().SetCallBackAlarmInfo(s.eventUrl.c_str(), s.user.c_str(), s.password.c_str(),
                                                       OnvifAlarmCallBack, nullptr);
      // A handle of 0 means no subscription was made, and there is nothing to store or undo.
      if (handle == 0) continue;
      bool stored = false;
      {
        std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
        DevInfo* dev = FindRecord(s);
        // The list was unlocked during the call, so the record may be gone or hold a handle
        // already. In both cases the new subscription is ended below, as nothing would keep its
        // handle.
        if (dev && dev->OnvifAlarmHandle == 0) {
          dev->OnvifAlarmHandle = handle;
          stored = true;
        }
      }
      if (!stored) Vistel().UnSetCallBackAlarmInfo(handle);
    }
  }
}

void COnvifMonitor::InfoLoop(const std::function<bool()>& stop) {
  while (!stop()) {
    InfoPass();
    PauseUnless(*this, 2000, stop);
  }
}

// Takes the handles out of the records, ends each on its own thread, waits up to graceMs, then
// calls afterGrace and joins the threads.
void COnvifMonitor::EndAlarmSubscriptions(int graceMs, const std::function<void()>& afterGrace) {
  std::vector<int> handles;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& dev : g_lstDevInfo)
      if (dev.OnvifDev == 1 && dev.OnvifAlarmHandle != 0) {
        handles.push_back(dev.OnvifAlarmHandle);
        // Cleared under the lock, so a second call finds no handle to end again.
        dev.OnvifAlarmHandle = 0;
      }
  }
  // Every camera is told at once; the ones that do not answer within the
  // grace are cut off by afterGrace, so a close waits for none of them.
  struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    size_t left = 0;
  };
  auto pending = std::make_shared<Pending>();
  // Set before the first thread starts, so an early finisher cannot bring the count to zero while
  // others are still to come. With no handles it is 0 and the wait returns at once.
  pending->left = handles.size();
  std::vector<std::thread> enders;
  for (int handle : handles)
    enders.emplace_back([handle, pending] {
      Vistel().UnSetCallBackAlarmInfo(handle);
      std::lock_guard<std::mutex> lock(pending->mutex);
      if (--pending->left == 0) pending->cv.notify_all();
    });
  {
    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->cv.wait_for(lock, std::chrono::milliseconds(graceMs), [&] { return pending->left == 0; });
  }
  if (afterGrace) afterGrace();
  // Waits without a limit, so afterGrace has to make the calls still open return. It runs even
  // when all cameras answered in time.
  for (std::thread& t : enders) t.join();
}
