// The cloud login's services in the main window: the connection reports of
// platform videos and the UDP alarm server with its device notifications.
#include <QThread>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <vector>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/SecretMemory.h"
#include "core/Settings.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/DevRecordOps.h"
#include "platform/CloudNotify.h"
#include "platform/ConnectReports.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/cloud/CloudSettings.h"
#include "sys/PeerCall.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "sys/TickCount.h"
#include "ui/CResMsgDlg.h"

namespace {
// A client that failed at once (name resolution, socket) is tried again
// after this pause rather than in a tight loop.
constexpr UINT kUdpRetryDelayMs = 5000;

// What every notified record goes through: control pointers, two stream
// sessions and, with a login, the device-control login and time sync.
void ConnectNotifiedRecord(DevInfo& dev, bool login) {
  DevConnectOptions options;
  options.login = login && dev.LoginName[0] && dev.LoginPsw[0];
  options.nat = dev.VisitMod == VISIT_STREAM_NAME;
  options.timeSync = true;
  ConnectNewRecord(dev, options, "CLumoraDlg: UdpLogin device");
}
}  // namespace

void CLumoraDlg::QueueAgedConnectReports() { QueueDueRcvStatus(GetTickCount()); }

void CLumoraDlg::ConnectReportThread() {
  while (!m_bStopWorkers)
    if (!SendNextConnectStatus(CloudPostReport)) QThread::msleep(100);
}

void CLumoraDlg::StartUdpLogin() {
  if (m_pUdpLogin) {
    m_pUdpLogin->StopThread();
    delete m_pUdpLogin;
  }
  const CloudSettings settings = GetCloudSettings();
  m_pUdpLogin = new CUdpLogin(g_szCurUserName, g_szCurUserPwd, CloudAlarmHost().c_str(), settings.alarmPort);
  m_pUdpLogin->SetNotifyWnd(this);
  m_pUdpLogin->Start();
}

LRESULT CLumoraDlg::OnUdpLoginState(WPARAM state, LPARAM serial) {
  // A late message of a client that was replaced meanwhile changes nothing.
  if (!m_pUdpLogin || m_pUdpLogin->Serial() != static_cast<unsigned>(serial)) return 0;
  m_pUdpLogin->StopThread();
  delete m_pUdpLogin;
  m_pUdpLogin = nullptr;
  if (state == UDPLOGIN_REFUSED) {
    if (m_pResMsgDlg) m_pResMsgDlg->ShowMessage(LoadString(1433), 2, 0);
    return 0;
  }
  WriteLog(6, "CLumoraDlg: alarm server client ended with state %d, starting again", static_cast<int>(state));
  if (state == UDPLOGIN_NO_ANSWER) StartUdpLogin();
  else SetTimer(ID_TIMER_UDP_LOGIN, kUdpRetryDelayMs);
  return 0;
}

LRESULT CLumoraDlg::OnUdpLoginAlarm(WPARAM kind, LPARAM payload) {
  const Dorv_DevAlarmNotify* notify = MsgPayload<Dorv_DevAlarmNotify>(payload);
  if (kind != 2 || !notify) return 0;
  char devId[261];
  std::snprintf(devId, sizeof devId, "%" PRIu64, DorvNotifyDevId(*notify));
  const int type = DorvNotifyType(*notify);
  WriteLog(6, "CLumoraDlg: recv DorvMSG_DEVALARM_NOTIFY devid=%s, AlarmType=%d.", devId, type);
  switch (type) {
    case NOTIFY_DEV_ADDED:
    case NOTIFY_DEV_ADDED2: AddNotifiedDevices(devId); break;
    case NOTIFY_DEV_ONLINE: SetNotifiedDevOnline(devId, 1); break;
    case NOTIFY_DEV_OFFLINE: SetNotifiedDevOnline(devId, 0); break;
    case NOTIFY_DEV_CHANGED: ChangeNotifiedDevice(devId, DorvNotifyText(*notify)); break;
    case NOTIFY_DEV_REMOVED:
      if (m_pCfgManagerDlg && m_pCfgManagerDlg->m_pSettingDevInfoDlg)
        m_pCfgManagerDlg->m_pSettingDevInfoDlg->DelDevInfo(devId, 0);
      break;
    default: break;
  }
  return 0;
}

// The platform is asked on a worker; its answer adds the devices here.
void CLumoraDlg::AddNotifiedDevices(const char* devId) {
  struct Login {
    std::string host, user, password, devId;
    int port;
  } login{g_szLoginSvrAddr, g_szCurUserName, g_szCurUserPwd, devId ? devId : "", GetCloudSettings().port};
  kavo::PeerCall(
      "cloud", this,
      [login] {
        std::vector<char> reply(kCloudReplyMax);
        unsigned length = static_cast<unsigned>(reply.size());
        const int rc = CloudLoginDev(login.host.c_str(), login.port, login.user.c_str(), login.password.c_str(),
                                     login.devId.c_str(), reply.data(), &length);
        std::string text = rc == 0 ? std::string(reply.data(), std::min<size_t>(length, reply.size())) : std::string();
        kavo::WipeBytes(reply.data(), reply.size());  // the devices' passwords
        return text;
      },
      [this](std::string reply) {
        const kavo::WipeOnExit wipeReply(reply);  // read once, the passwords go with it
        // The devices before a failing `err` count, as the reply is walked in order.
        for (const CloudDevItem& item : ParseCloudReply(reply).devices) {
          DevInfo dev;
          if (!NotifiedDevRecord(item, g_szVendorNumber, dev) || IsDevSNExist(dev.DevSN)) continue;
          ConnectNotifiedRecord(dev, !dev.UseP2P);
          AppendDevRecord(dev);
        }
        RefreshDevTree();
      });
}

void CLumoraDlg::SetNotifiedDevOnline(const char* devId, int online) {
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& d : g_lstDevInfo) {
      if (std::strcmp(d.DevId, devId) != 0) continue;
      d.Online = online;
      break;
    }
  }
  RefreshDevTree();
}

void CLumoraDlg::ChangeNotifiedDevice(const char* devId, const std::string& text) {
  DevInfo copy;
  bool found = false;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& d : g_lstDevInfo) {
      if (std::strcmp(d.DevId, devId) != 0) continue;
      copy = d;
      found = true;
      break;
    }
  }
  ChangedAddress address;
  // The text is checked before the device goes: a malformed notice must
  // never take a working device away.
  if (found && !ParseChangedText(text, address)) {
    WriteLog(3, "CLumoraDlg: device %s changed notice ignored, its text is not an address", devId);
    found = false;
  }
  if (!found) return RefreshDevTree();
  DelDevById(copy.DevId);
  kavo::CopyField(copy.IPAddr, address.ip);
  copy.PtzPort = address.ptzPort;
  copy.VideoPort = address.videoPort;
  copy.IsRecording = 0;
  copy.IsWatching = 0;
  copy.AlarmFlag = 0;
  copy.pRtspEvent1 = copy.pRtspEvent2 = nullptr;
  copy.MirtelId = 0;
  ConnectNotifiedRecord(copy, true);
  AppendDevRecord(copy);
  RefreshDevTree();
}
