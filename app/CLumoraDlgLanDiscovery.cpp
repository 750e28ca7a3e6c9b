// The automatic LAN add of the main window: with an empty device list at
// start (or from the settings page's one-key add) it searches the LAN, adds
// what it found in this subnet (the maker's devices only when they take the
// factory login), then, naming what it found, offers to move devices of
// other subnets into this one, and plays the "Default" group.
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
constexpr UINT kFoundText = 9902;         // "搜索到以下设备："
constexpr UINT kOtherSubnetText = 9903;   // in another network segment, not added yet
constexpr UINT kMoveOtherSubnetsText = 1499;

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

// The question comes with what the search found and what came of it, so the
// operator knows which devices it is about.
bool AskMoveOtherSubnets(QWidget* parent, const QStringList& found) {
  kavo::MsgBoxRequest ask;
  ask.parent = parent;
  ask.caption = kavo::FromGbk(g_strTitle);
  ask.text = (QStringList{LoadString(kFoundText)} + found).join('\n') + "\n\n" + LoadString(kMoveOtherSubnetsText);
  ask.buttons = kavo::MsgBoxButtons::YesNo;
  return kavo::AskUser(ask) == kavo::MsgBoxAnswer::Yes;
}

QStringList OtherSubnetLines(const DevInfoList& devs) {
  QStringList lines;
  for (const DevInfo& dev : devs) lines.push_back(FoundDevLine(dev.IPAddr, kOtherSubnetText));
  return lines;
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
  DevInfoList here;
  SplitSearchedDevs(here);
  // The devices of this subnet are added first: the question about the
  // others then names what was found and what came of it.
  size_t recordsBefore = g_lstDevInfo.size();
  QStringList outcomes, loginFailed;
  AddSearchedDevs(here, &outcomes, &loginFailed);
  if (!m_lstOtherSubnetDev.empty()) {
    if (AskMoveOtherSubnets(this, outcomes + OtherSubnetLines(m_lstOtherSubnetDev))) {
      CModifyIPDlg modify(this);
      modify.SetDevList(m_lstOtherSubnetDev);
      modify.SetSearchCtrl(m_pLanSearchCtrl.get());
      modify.DoModal();
      m_bIpModified = 1;
      m_pLanSearchCtrl->StopSearch();
      SetTimer(ID_TIMER_AUTOADD, 1000);
      return;
    }
    // What the question told is not told again.
    recordsBefore = g_lstDevInfo.size();
    outcomes.clear();
    loginFailed.clear();
    AddSearchedDevs(m_lstOtherSubnetDev, &outcomes, &loginFailed);
  }
  m_pLanSearchCtrl->StopSearch();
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

// Once the operator had the others re-addressed, every device found counts
// as here.
void CLumoraDlg::SplitSearchedDevs(DevInfoList& here) {
  m_lstOtherSubnetDev.clear();
  if (m_bIpModified) {
    here = m_lstLanSearchDev;
    return;
  }
  IpSlot local[kMaxLocalIps] = {};
  const int count = LocalIps(local);
  SplitFoundDevsBySubnet(m_lstLanSearchDev, here, m_lstOtherSubnetDev, local, count);
}

int CLumoraDlg::AddSearchedDevs(const DevInfoList& found, QStringList* outcomes, QStringList* loginFailed) {
  if (found.empty()) return -1;
  char group[260] = {};
  GetDefaultGroupName(group);
  const findra::FactoryLogin login = findra::GetFactoryLogin();
  std::vector<DevInfo> unlisted;
  std::vector<DevLoginTarget> targets;
  for (const DevInfo& dev : found) {
    if (IsFoundDevListed(dev)) {
      outcomes->push_back(FoundDevLine(dev.IPAddr, kAllListedText));
      continue;
    }
    DevInfo base = dev;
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
