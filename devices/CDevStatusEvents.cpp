/*
 * Turns device events (status codes, connection codes, a recorder's channel count and channel
 * states) into changes of the records in g_lstDevInfo and tells the windows through IDevicesHost.
 * OnDevStatusResponse sorts status codes to the talk handlers or to one of two login and offline
 * handlers. A recorder's answers add, erase or update its channel records, which share its DevId
 * and follow its own record in the list; that record has CurNVRChannel 0. Online is 1 or 0, or -1
 * after status 5, and is compared before it is changed so that repeated events cause fewer reports
 * and refreshes.
 */
#include "devices/CDevStatusEvents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "devices/CStreamSessions.h"
#include "devices/CloudDevState.h"
#include "devices/DevLogin.h"
#include "devices/DevRecordTeardown.h"
#include "devices/IDevicesHost.h"
#include "live/LiveControls.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

enum : long { kTalkStarted = 6, kTalkFailed = 7, kTalkEnded = 8, kNoEffect = 9 };
constexpr int kAlarmDevOffline = 1, kAlarmDevOnline = 2;

// Type 5 is offline too, but a recorder and the devices of HandleOtherDevice end at Online -1 on
// it, while the stream records of a video server go to 0.
bool IsOfflineType(long type) { return type == 2 || type == 3 || type == 5; }

void SetSpeakFlag(DevInfo& dev, int flag) {
  for (CRtspEvents* s : {dev.pRtspEvent1, dev.pRtspEvent2})
    if (s) s->SetSpeakFlag(flag);
}

// The session that renders the device: the first when it carries a stream,
// else the second when that one does.
CRtspEvents* RenderingSession(DevInfo& dev) {
  if (dev.StreamId1 > 0 && dev.pRtspEvent1) return dev.pRtspEvent1;
  if (dev.StreamId2 > 0 && dev.pRtspEvent2) return dev.pRtspEvent2;
  return nullptr;
}

// The first video manager, main one first, that shows the key's window; -1 when none.
int SetSpeakStatusOnManagers(const std::string& key, int value) {
  IDevicesHost& host = DevicesHost();
  // Index 0 is tried even when the host counts no managers. A result of 0 from SetMgrSpeakStatus
  // ends the search.
  for (int mgr = 0; mgr < std::max(1, host.VideoMgrCount()); ++mgr)
    if (host.SetMgrSpeakStatus(mgr, key.c_str(), value) == 0) return mgr;
  return -1;
}

}  // namespace

// AddChannelRecords gives the channels of each recorder the same names, such as Channel-1, so the
// key of a recorder's record has the address in front; other devices are known by name alone.
std::string TalkKey(const DevInfo& dev) {
  return dev.DevType == DEV_TYPE_NVR ? std::string(dev.IPAddr) + "-" + dev.DevName : std::string(dev.DevName);
}

void RequestSystemInfo(const DevInfo& dev) {
  if (dev.pMirtelCtrl) dev.pMirtelCtrl->SendSystemMsg(dev.MirtelId, "SYSTEM_CONTROL_MESSAGE", 1012, 0, "");
}

CDevStatusEvents& CDevStatusEvents::Instance() {
  static CDevStatusEvents events;
  return events;
}

CDevStatusEvents::CDevStatusEvents() {
  now = [] {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local struct, so no buffer is shared with other callers as it would be
    // with localtime.
    localtime_r(&t, &local);
    return local;
  };
}

void CDevStatusEvents::DispatchStatusAlarm(DevInfo& dev, int alarmType) {
  const std::tm t = now();
  // std::tm counts years from 1900 and months from 0: a tm_year of 124 with a tm_mon of 0 gives
  // year 2024, month 1.
  const int year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return;
  _DEV_ALARM_INFO info;
  std::memset(&info, 0, sizeof info);
  info.nYear = year;
  info.nMonth = month;
  info.nDay = day;
  info.nHour = t.tm_hour;
  info.nMinute = t.tm_min;
  info.nSecond = t.tm_sec;
  info.nAlarmType = alarmType;
  DevicesHost().DispatchAlarm(&dev, &info);
}

LRESULT CDevStatusEvents::OnDevStatusResponse(long id, long type) {
  for (DevInfo& dev : g_lstDevInfo) {
    // A status belongs to a record with CurNVRChannel 0. Types 6 to 9 also reach a recorder's
    // channel records; a login or offline status never does.
    const bool taken = dev.MirtelId == id && (dev.CurNVRChannel == 0 || (type >= kTalkStarted && type <= kNoEffect &&
                                                                         dev.DevType == DEV_TYPE_NVR));
    if (!taken) continue;
    const std::string key = TalkKey(dev);
    if (type == kTalkStarted) {
      HandleTalkStarted(dev, id, key);
      return 1;
    }
    if (type == kTalkFailed) {
      HandleTalkFailed(dev, key);
      return 1;
    }
    if (type == kTalkEnded) {
      DevicesHost().SetMgrSpeakStatus(0, key.c_str(), 0);
      DevicesHost().SetTalkWindowStatus(IDevicesHost::kTalkAlarmLink, key.c_str(), 0);
    }
    // After type 8 or 9 a channel record does not end the search, so a later record with the same
    // id can still take the status. For a record with CurNVRChannel 0 these two types go on to the
    // handlers below, which ignore them.
    if (dev.CurNVRChannel != 0) continue;
    if (dev.DevType == DEV_TYPE_DVS || dev.DevType == DEV_TYPE_NVR) HandleServerOrNvr(dev, type);
    else HandleOtherDevice(dev, id, type);
    return 1;
  }
  return 1;
}

void CDevStatusEvents::HandleTalkStarted(DevInfo& dev, long id, const std::string& key) {
  // AudioTalkState is 1 while the broadcast waits for its talk and 2 once it runs;
  // HandleTalkFailed takes it back to 0. With other values the talk was not a broadcast's, and the
  // windows below are asked instead.
  if (dev.AudioTalkState == 1) {  // a broadcast asked for talk: no window is told
    dev.AudioTalkState = 2;
    SetSpeakFlag(dev, 1);
    return;
  }
  WriteLog(6, "CLumoraDlg::OnDevStatusResponse(): Receive  EVENT_STARTAUDIOOK, MirtelId=%ld", id);
  IDevicesHost& host = DevicesHost();
  // The first window that requested talk takes the answer, and the video managers are then not
  // searched. The window is told even when no session carries a stream; only the speak target
  // stays unset then.
  for (auto [window, player] :
       {std::pair{IDevicesHost::kTalkMapVideo, 2}, std::pair{IDevicesHost::kTalkAlarmLink, 1}}) {
    if (!host.TalkRequested(window)) continue;
    if (CRtspEvents* s = RenderingSession(dev)) s->m_nSpeakTarget = player;
    host.SetTalkWindowStatus(window, key.c_str(), 1);
    return;
  }
  SetSpeakStatusOnManagers(key, 1);
}

void CDevStatusEvents::HandleTalkFailed(DevInfo& dev, const std::string& key) {
  WriteLog(6, "CLumoraDlg::OnDevStatusResponse(): Receive  EVENT_STARTAUDIOFAILED, MirtelId=%ld",
           static_cast<long>(dev.MirtelId));
  // A broadcast's failure shows no message. The speak flag is taken back only from state 2,
  // because state 1 has not set it yet.
  if (dev.AudioTalkState == 1 || dev.AudioTalkState == 2) {
    if (dev.AudioTalkState == 2) SetSpeakFlag(dev, 0);
    dev.AudioTalkState = 0;
    return;
  }
  IDevicesHost& host = DevicesHost();
  const QString text = LoadString(272);
  for (auto window : {IDevicesHost::kTalkAlarmLink, IDevicesHost::kTalkMapVideo}) {
    if (!host.TalkRequested(window)) continue;
    host.SetTalkWindowStatus(window, key.c_str(), 0);
    host.ShowTalkWindowMessage(window, text);
    return;
  }
  // The message appears on the manager that showed the window; when none did, the log line is the
  // only trace.
  const int mgr = SetSpeakStatusOnManagers(key, 0);
  if (mgr >= 0) host.ShowMgrMessage(mgr, text);
}

// Works in two steps: first the record that sent the status, then the DVS stream records at the
// same address. Types other than 4 and the offline ones return before the second step.
void CDevStatusEvents::HandleServerOrNvr(DevInfo& dev, long type) {
  IDevicesHost& host = DevicesHost();
  if (type == 4) {
    RequestSystemInfo(dev);
    WriteLog(6, "CLumoraDlg::OnDevStatusResponse(): get dvs system version info,DevName=%s, lMirtelId=%ld", dev.DevName,
             static_cast<long>(dev.MirtelId));
  } else if (IsOfflineType(type)) {
    host.MaintDeleteDevice(dev.IPAddr);
    if (dev.DevType == DEV_TYPE_NVR) {
      if (type == 5) {
        const bool changed = dev.Online != -1;
        dev.Online = -1;
        if (changed) host.RefreshDevStatus();
      } else {
        dev.Online = 0;
      }
      if (type == 3) {
        // With the stored text emptied, the next text in OnNvrChannelState counts as new even when
        // the recorder repeats its last one. Without this the channels set to 0 below would stay
        // there.
        dev.NvrChannelState[0] = '\0';
        bool changed = false;
        for (DevInfo& ch : g_lstDevInfo)
          if (ch.DevType == DEV_TYPE_NVR && ch.CurNVRChannel != 0 && std::strcmp(ch.IPAddr, dev.IPAddr) == 0 &&
              ch.Online != 0) {
            ch.Online = 0;
            changed = true;
          }
        if (changed) host.RefreshDevStatus();
      }
    }
  } else {
    return;
  }
  // The stream records of a video server share its address and its login.
  for (DevInfo& stream : g_lstDevInfo) {
    if (stream.DevType != DEV_TYPE_DVS || std::strcmp(stream.IPAddr, dev.IPAddr) != 0) continue;
    const int channel = LastDigitOfName(stream.DevName);
    if (type == 4) {
      // The alarm goes out on each login status, also when the stream is already at 1; the report
      // and the refresh need a change.
      DispatchStatusAlarm(stream, kAlarmDevOnline);
      WriteLog(6, "CLumoraDlg::OnDevStatusResponse(): DVS DevName=%s login ok!", stream.DevName);
      if (stream.Online != 1) {
        host.ReportDeviceState(RelayKey(stream).c_str(), channel, 1);
        stream.Online = 1;
        host.RefreshDevStatus();
      }
    } else {
      DispatchStatusAlarm(stream, kAlarmDevOffline);
      WriteLog(6, "CLumoraDlg::OnDevStatusResponse(): DVS DevName=%s offline!", stream.DevName);
      // A recorder at the same address raises the offline alarm for these streams but leaves their
      // Online value alone.
      if (dev.DevType != DEV_TYPE_NVR && stream.Online != 0) {
        host.ReportDeviceState(RelayKey(stream).c_str(), channel, 0);
        stream.Online = 0;
        host.RefreshDevStatus();
      }
    }
  }
}

void CDevStatusEvents::HandleOtherDevice(DevInfo& dev, long id, long type) {
  IDevicesHost& host = DevicesHost();
  const std::string key = RelayKey(dev);
  if (type == 4) {
    DispatchStatusAlarm(dev, kAlarmDevOnline);
    if (dev.Online != 1) {
      host.ReportDeviceState(key.c_str(), 0, 1);
      // The report of 2 follows the 1 and is sent only for a device that is recording.
      if (dev.IsRecording) host.ReportDeviceState(key.c_str(), 0, 2);
      dev.Online = 1;
      host.RefreshDevStatus();
    }
    WriteLog(6, "CLumoraDlg::OnDevStatusResponse: DevName=%s login ok!", dev.DevName);
    RequestSystemInfo(dev);
    WriteLog(6, "CLumoraDlg::OnDevStatusResponse: get system version info,DevName=%s, lMirtelId=%ld", dev.DevName, id);
    return;
  }
  if (!IsOfflineType(type)) return;
  // Must come before Online is changed below, since the alarm is raised only for a camera still at
  // 1.
  if (dev.DevType == DEV_TYPE_IPC && dev.Online == 1) DispatchStatusAlarm(dev, kAlarmDevOffline);
  if (dev.Online == 1 && dev.nPltDev == 0) {
    host.ReportDeviceState(key.c_str(), 0, 0);
    dev.Online = 0;
    host.RefreshDevStatus();
  }
  // A device at 1 with nPltDev 0 has just been reported and set to 0, so type 5 moves it on to -1
  // and refreshes a second time. One already at 0 goes to -1 without a report.
  if (type == 5 && dev.Online != -1) {
    dev.Online = -1;
    host.RefreshDevStatus();
  }
  if (dev.nPltDev != 0) {  // a platform device goes on through peer-to-peer access
    dev.UseP2P = 1;
    dev.VisitMod = VISIT_P2P;
    if (dev.pMirtelCtrl) dev.pMirtelCtrl->DeleteDevice(dev.MirtelId);
  }
  for (int mgr = 1; mgr < host.VideoMgrCount(); ++mgr) host.SetMgrSpeakStatus(mgr, dev.DevName, 0);
  host.MaintDeleteDevice(dev.IPAddr);
  WriteLog(6, "CLumoraDlg::OnDevStatusResponse: The device offline. DevName=%s, lMirtelId=%ld", dev.DevName, id);
}

LRESULT CDevStatusEvents::OnDevConnectStatus(const char* devIdText, long code) {
  char devId[256] = {};
  if (devIdText) kavo::CopyField(devId, devIdText);
  auto it = std::find_if(g_lstDevInfo.begin(), g_lstDevInfo.end(),
                         [&](const DevInfo& d) { return std::strcmp(d.DevId, devId) == 0; });
  if (it == g_lstDevInfo.end()) return 0;
  DevInfo& dev = *it;
  // For such a record the codes below change nothing.
  if (OnlineByDeviceControl(dev)) return 0;
  // 65: the device refused the login; it is not online either.
  if ((code == 6 || code == 65 || code == 75) && dev.Online != 0) {
    // A record at -1 passes the test as well and becomes 0 here.
    dev.Online = 0;
    if (dev.DevType == DEV_TYPE_NVR) {
      // Emptied so that the recorder's next channel states are applied even if the text is the
      // same as before.
      dev.NvrChannelState[0] = '\0';
      for (DevInfo& ch : g_lstDevInfo)
        if (ch.DevType == DEV_TYPE_NVR && ch.CurNVRChannel > 0 && std::strcmp(ch.DevId, dev.DevId) == 0) ch.Online = 0;
    }
    DevicesHost().RefreshDevStatus();
  } else if (code == 5 && dev.Online != 1) {
    dev.Online = 1;
    DevicesHost().RefreshDevStatus();
  }
  return 0;
}

LRESULT CDevStatusEvents::OnNvrChannelCount(long id, const char* text) {
  IDevicesHost& host = DevicesHost();
  // The count comes from the device: a broken or hostile one must not make
  // hundreds of records, each with its sessions and a login, so a count no
  // recorder can have is refused whole.
  char* end = nullptr;
  // strtol reads the leading number only: "16x" gives 16 and a text without digits gives 0. A text
  // of "-3" passes the upper limit, but the test for n >= 1 further down keeps it from touching
  // the list.
  const long count = text ? std::strtol(text, &end, 10) : 0;
  if (text && count > kMaxNvrChannels) {
    WriteLog(3, "CLumoraDlg::OnNvrChannelCount(): channel count %.16s refused, more than a recorder has (%d)", text,
             kMaxNvrChannels);
    return 0;
  }
  int n = static_cast<int>(count);
  bool stateChanged = false, listChanged = false, shrink = false;
  auto nvr = std::find_if(g_lstDevInfo.begin(), g_lstDevInfo.end(),
                          [&](const DevInfo& d) { return d.MirtelId == id && d.DevType == DEV_TYPE_NVR; });
  // DelNvrChannels works from this copy because nvr can itself be a channel record, which it may
  // erase while it still compares DevIds.
  DevInfo nvrCopy;
  if (nvr != g_lstDevInfo.end()) {
    if (nvr->CurNVRChannel == 0) RequestSystemInfo(*nvr);
    // Any answer says the recorder is there, whether or not its count
    // changed (a channel's own login answers too: its state comes from the
    // channel states).
    if (text && nvr->CurNVRChannel == 0 && nvr->Online != 1) {
      stateChanged = true;
      nvr->Online = 1;
    }
    if (text && n != nvr->NVRChannels) {
      if (nvr->Online == 0) stateChanged = true;
      nvr->Online = 1;
      // A count of 0 marks the record online but changes neither the stored count nor the list.
      if (n >= 1) {
        // With 16 stored and 8 answered, shrink is set and channels 9 to 16 are erased later; with
        // 8 stored and 16 answered, AddChannelRecords makes the missing ones.
        shrink = n < nvr->NVRChannels;
        nvr->NVRChannels = n;
        listChanged = true;
        nvrCopy = *nvr;
        AddChannelRecords(nvr, n);
      }
    }
  }
  // Erasing comes before the tree refresh, so the tree is rebuilt from the final list.
  if (shrink) DelNvrChannels(nvrCopy, n);
  if (listChanged) {
    host.RefreshDevTree();
    host.NotifyUpdateDeviceList();
  }
  if (stateChanged) host.RefreshDevStatus();
  return 0;
}

void CDevStatusEvents::AddChannelRecords(DevInfoList::iterator nvr, int count) {
  // Moves last to the end of the unbroken run of records with this DevId. New channels go in
  // behind it, because OnNvrChannelState stops walking at the first record with another DevId.
  auto last = nvr;
  for (auto next = std::next(last); next != g_lstDevInfo.end() && std::strcmp(next->DevId, nvr->DevId) == 0; ++next)
    last = next;
  for (int c = 1; c <= count; ++c) {
    // A channel is known by its number: operators may have renamed it.
    const bool exists = std::any_of(g_lstDevInfo.begin(), g_lstDevInfo.end(), [&](const DevInfo& d) {
      return d.DevType == DEV_TYPE_NVR && d.CurNVRChannel == c && std::strcmp(d.DevId, nvr->DevId) == 0;
    });
    if (exists) continue;
    // Fields not reset below come from the record before it: with channels 1 and 2 present in
    // order and a count of 4, channel 3 is copied from 2 and channel 4 from 3.
    DevInfo channel = *last;
    channel.Online = 0;
    channel.CurNVRChannel = c;
    kavo::CopyField(channel.DevName, "Channel-" + std::to_string(c));
    // The copy starts with nothing of the record it was made from: its own
    // sessions, no streams, not shown, not recording.
    channel.pRtspEvent1 = channel.pRtspEvent2 = nullptr;
    channel.StreamId1 = channel.StreamId2 = channel.LoginStreamId = 0;
    channel.IsWatching = channel.IsRecording = channel.AlarmFlag = 0;
    // Login and sessions are made before the record enters the list, so the lock taken here covers
    // the insertion alone.
    LoginDevice(channel, nullptr, kLoginTimeSync);
    CStreamSessions::Instance().CreateFor(channel, g_pPulvexCtrl);
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    last = g_lstDevInfo.insert(std::next(last), channel);
  }
}

int CDevStatusEvents::DelNvrChannels(const DevInfo& nvr, int n) {
  bool erased = false;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (auto it = g_lstDevInfo.begin(); it != g_lstDevInfo.end();) {
      // The recorder's own record has CurNVRChannel 0 and therefore stays for any n from 0 up.
      if (it->DevType == DEV_TYPE_NVR && it->CurNVRChannel > n && std::strcmp(it->DevId, nvr.DevId) == 0) {
        // The teardown needs the record and so must precede the erase. The iterator that erase
        // returns already points to the next record, which is why only the other branch advances.
        TearDownDevRecord(*it);
        it = g_lstDevInfo.erase(it);
        erased = true;
      } else {
        ++it;
      }
    }
  }
  if (erased) DevicesHost().NotifyUpdateDeviceList();
  return 0;
}

LRESULT CDevStatusEvents::OnNvrChannelState(long id, const char* text) {
  if (!text) return 1;
  bool changed = false;
  // A record with nPltDev 1 is matched by its LoginStreamId and one with nPltDev 0 by its
  // MirtelId, so an id of one kind is not mistaken for the other.
  auto nvr = std::find_if(g_lstDevInfo.begin(), g_lstDevInfo.end(), [&](const DevInfo& d) {
    return d.DevType == DEV_TYPE_NVR &&
           ((d.nPltDev == 0 && d.MirtelId == id) || (d.nPltDev == 1 && d.LoginStreamId == id));
  });
  // Only as many characters are compared as the field can hold; otherwise a text too long for it
  // would look new each time it is repeated.
  if (nvr != g_lstDevInfo.end() && nvr->CurNVRChannel == 0 &&
      std::strncmp(text, nvr->NvrChannelState, sizeof nvr->NvrChannelState - 1) != 0) {
    kavo::CopyField(nvr->NvrChannelState, text);
    nvr->Online = 1;
    for (auto it = std::next(nvr); it != g_lstDevInfo.end() && std::strcmp(it->DevId, nvr->DevId) == 0; ++it) {
      if (it->CurNVRChannel <= 0) continue;
      const int state = ChannelStateAt(nvr->NvrChannelState, it->CurNVRChannel);
      if (state == it->Online) continue;
      it->Online = state;
      changed = true;
      DevicesHost().ReportDeviceState(RelayKey(*it).c_str(), it->CurNVRChannel, state);
    }
  }
  if (changed) DevicesHost().RefreshDevStatus();
  return 1;
}

// Both fields must match: a recorder's channels share its DevId, and only the name tells them
// apart here.
BOOL CDevStatusEvents::IsDevInfoExist(const DevInfo& dev) const {
  for (const DevInfo& d : g_lstDevInfo)
    if (std::strcmp(d.DevId, dev.DevId) == 0 && std::strcmp(d.DevName, dev.DevName) == 0) return TRUE;
  return FALSE;
}
