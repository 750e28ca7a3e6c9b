// The automatic LAN add of the main window: with an empty device list at
// start (or from the settings page's one-key add) it searches the LAN,
// offers to move devices of other subnets into this one, adds what it found
// (the maker's devices only when they take the factory login) and then plays
// the "Default" group.
#include <cstring>

#include "app/CLumoraDlg.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/NetProbe.h"
#include "core/Settings.h"
#include "devices/CModifyIPDlg.h"
#include "devices/DevGroupRules.h"
#include "devices/DevLoginCheck.h"
#include "devices/IDevicesHost.h"
#include "devices/LanDiscovery.h"
#include "devices/OnvifFoundCamera.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/findra/FindraCtrl.h"
#include "sdk/vistel/IVistel.h"
#include "sys/DialogService.h"
#include "sys/PeerCall.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CCountDownDlg.h"
#include "ui/WinStyles.h"

namespace {

constexpr int kMaxLocalIps = 32;
constexpr UINT kAllListedText = 1476;     // "该设备已添加！"
constexpr UINT kNothingFoundText = 9741;  // no device answered the search
constexpr UINT kAddedText = 9900;         // "已添加"
constexpr UINT kLoginFailedText = 9901;   // found, not added: the factory login failed

// The service addresses the ONVIF search found so far.
std::vector<std::string> FoundOnvifUrls() {
  std::vector<std::string> urls;
  const int n = Vistel().GetSearchCount();
  for (int i = 0; i < n; ++i) {
    char url[256] = {};
    if (Vistel().GetSearchInfo(url, i) == 0 && url[0]) urls.emplace_back(url);
  }
  return urls;
}

int LocalIps(IpSlot (&addrs)[kMaxLocalIps]) { return GetLocalIpList(addrs, kMaxLocalIps); }

void TellOperator(QWidget* parent, const QString& text) {
  kavo::MsgBoxRequest box;
  box.parent = parent;
  box.caption = kavo::FromGbk(g_strTitle);
  box.text = text;
  kavo::AskUser(box);
}

bool AskMoveOtherSubnets(QWidget* parent) {
  kavo::MsgBoxRequest ask;
  ask.parent = parent;
  ask.caption = kavo::FromGbk(g_strTitle);
  ask.text = LoadString(1499);
  ask.buttons = kavo::MsgBoxButtons::YesNo;
  return kavo::AskUser(ask) == kavo::MsgBoxAnswer::Yes;
}

}  // namespace

// Timer 1006. The search itself stays within KAVO_NET_SCOPE.
void CLumoraDlg::RunLanDiscovery() {
  if (!m_pLanSearchCtrl) m_pLanSearchCtrl = std::make_unique<CFindraCtrl>();
  m_pLanSearchCtrl->StartSearch();
  const bool onvif = m_bAutoAddOnvif != 0;
  if (onvif) Vistel().StartSearch();
  CCountDownDlg countDown(this);
  countDown.SetSeconds(m_bIpModified ? 15 : 10);
  if (countDown.DoModal() != kavo::ui::IDOK) {
    m_pLanSearchCtrl->StopSearch();
    if (onvif) Vistel().StopSearch();
    m_bAutoAddAsked = m_bAutoAddOnvif = 0;
    return;
  }
  const std::vector<std::string> onvifUrls = onvif ? FoundOnvifUrls() : std::vector<std::string>();
  if (onvif) Vistel().StopSearch();
  m_lstLanSearchDev.clear();
  CollectSearchedDevs();
  m_lstOtherSubnetDev.clear();
  if (!m_bIpModified) FindOtherSubnetDevs();
  if (!m_lstOtherSubnetDev.empty() && AskMoveOtherSubnets(this)) {
    CModifyIPDlg modify(this);
    modify.SetDevList(m_lstOtherSubnetDev);
    modify.SetSearchCtrl(m_pLanSearchCtrl.get());
    modify.DoModal();
    m_bIpModified = 1;
    m_pLanSearchCtrl->StopSearch();
    SetTimer(ID_TIMER_AUTOADD, 1000);
    return;
  }
  m_pLanSearchCtrl->StopSearch();
  const size_t recordsBefore = g_lstDevInfo.size();
  QStringList outcomes, loginFailed;
  AddSearchedDevs(&outcomes, &loginFailed);
  AddSearchedOnvifCameras(onvifUrls, &outcomes);
  if (m_bAutoAddAsked) TellAutoAddOutcome(recordsBefore, !m_lstLanSearchDev.empty() || !onvifUrls.empty(), outcomes);
  else TellLoginFailures(loginFailed);
  m_bAutoAddAsked = m_bAutoAddOnvif = 0;
  SetTimer(ID_TIMER_PLAY_DEFAULT_GROUP, 4000);
}

// The ONVIF cameras that no result of the maker's search describes (the
// maker's result wins, as on the settings page).
void CLumoraDlg::AddSearchedOnvifCameras(const std::vector<std::string>& urls, QStringList* outcomes) {
  if (urls.empty()) return;
  char group[260] = {};
  GetDefaultGroupName(group);
  const findra::FactoryLogin login = findra::GetFactoryLogin();
  bool added = false;
  for (const std::string& url : urls) {
    char host[128] = {};
    GetHostFromUrl(url.c_str(), host, sizeof host);
    bool maker = false;
    for (const DevInfo& found : m_lstLanSearchDev) maker = maker || std::strcmp(found.IPAddr, host) == 0;
    if (maker) continue;
    const OnvifFoundAdd add = AddFoundOnvifCamera(url, group, login.user, login.password, this);
    if (add.outcome == OnvifFoundAdd::kAdded) outcomes->push_back(FoundDevLine(host, kAddedText));
    else if (!add.failure.isEmpty()) outcomes->push_back(add.failure);
    added = added || add.outcome == OnvifFoundAdd::kAdded;
  }
  if (!added) return;
  SaveDevInfo();
  DevicesHost().SelectDefaultScheme();
  RefreshDevTree();
  DevicesHost().NotifyUpdateDeviceList();
}

// The one-key add says what it did: what was added and what was not, that
// everything found was listed already, or that nothing answered.
void CLumoraDlg::TellAutoAddOutcome(size_t recordsBefore, bool found, const QStringList& outcomes) {
  const bool added = g_lstDevInfo.size() > recordsBefore;
  QString text;
  if (added || !outcomes.isEmpty()) text = FoundAddSummary(added, outcomes);
  else text = LoadString(found ? kAllListedText : kNothingFoundText);
  WriteLog(6, "CLumoraDlg::RunLanDiscovery(): one-key add, %d record(s) added, %d device(s) named",
           static_cast<int>(g_lstDevInfo.size() - recordsBefore), static_cast<int>(outcomes.size()));
  TellOperator(this, text);
}

void CLumoraDlg::TellLoginFailures(const QStringList& loginFailed) {
  if (loginFailed.isEmpty()) return;
  WriteLog(3, "CLumoraDlg::RunLanDiscovery(): %d found device(s) not added, their factory login failed",
           static_cast<int>(loginFailed.size()));
  TellOperator(this, (QStringList{LoadString(kLoginFailedText)} + loginFailed).join('\n'));
}

// Timer 1007.
void CLumoraDlg::PlayDefaultGroup() {
  if (!m_pCfgManagerDlg || !m_pCfgManagerDlg->m_pDevListDlg) return;
  m_pCfgManagerDlg->m_pDevListDlg->SelectTopItem("Default");
  m_pCfgManagerDlg->m_pDevListDlg->OnAutoPlayGroup();
}

int CLumoraDlg::CollectSearchedDevs() {
  IpSlot local[kMaxLocalIps] = {};
  const int count = LocalIps(local);
  CollectFoundDevs(m_pLanSearchCtrl.get(), m_lstLanSearchDev, local, count);
  return 0;
}

int CLumoraDlg::FindOtherSubnetDevs() {
  IpSlot local[kMaxLocalIps] = {};
  const int count = LocalIps(local);
  FindOtherSubnetFoundDevs(m_lstLanSearchDev, m_lstOtherSubnetDev, local, count);
  return 0;
}

int CLumoraDlg::AddSearchedDevs(QStringList* outcomes, QStringList* loginFailed) {
  if (m_lstLanSearchDev.empty()) return -1;
  char group[260] = {};
  GetDefaultGroupName(group);
  const findra::FactoryLogin login = findra::GetFactoryLogin();
  std::vector<DevInfo> unlisted;
  std::vector<DevLoginTarget> targets;
  for (const DevInfo& found : m_lstLanSearchDev) {
    if (IsFoundDevListed(found)) {
      outcomes->push_back(FoundDevLine(found.IPAddr, kAllListedText));
      continue;
    }
    DevInfo base = found;
    kavo::CopyField(base.GroupName, group);
    kavo::CopyField(base.LoginName, login.user);
    kavo::CopyField(base.LoginPsw, login.password);
    unlisted.push_back(base);
    targets.push_back(FoundDevLoginTarget(base));
  }
  // A device that refuses the factory login would be a record that never
  // goes online: only those that take it are added. The devices may be slow
  // or silent: they are asked side by side, the interface goes on.
  const std::vector<DevLoginAnswer> answers = targets.empty()
                                                  ? std::vector<DevLoginAnswer>()
                                                  : kavo::AwaitPeer([&] { return CheckDevLogins(targets); });
  bool decoder = false;
  for (size_t i = 0; i < unlisted.size(); ++i) {
    const DevInfo& base = unlisted[i];
    const DevLoginAnswer answer = i < answers.size() ? answers[i] : DevLoginAnswer::kNoAnswer;
    const QString line = FoundDevLine(base.IPAddr, DevLoginAnswerText(answer, kAddedText));
    outcomes->push_back(line);
    if (answer != DevLoginAnswer::kAccepted) {
      loginFailed->push_back(line);
      continue;
    }
    AddFoundDevRecords(base, &decoder);
  }
  if (decoder) EnsureDecoderGroup();
  SaveDevInfo();
  DevicesHost().SelectDefaultScheme();
  RefreshDevTree();
  DevicesHost().NotifyUpdateDeviceList();
  return 0;
}
