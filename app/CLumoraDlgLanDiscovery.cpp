// The automatic LAN add of the main window: with an empty device list at
// start (or from the settings page's one-key add) it searches the LAN,
// offers to move devices of other subnets into this one, adds what it found
// and then plays the "Default" group.
#include "app/CLumoraDlg.h"
#include "ui/CCountDownDlg.h"
#include "ui/WinStyles.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/NetProbe.h"
#include "core/Settings.h"
#include "devices/CModifyIPDlg.h"
#include "devices/DevGroupRules.h"
#include "devices/IDevicesHost.h"
#include "devices/LanDiscovery.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/findra/FindraCtrl.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

constexpr int kMaxLocalIps = 32;

int LocalIps(IpSlot (&addrs)[kMaxLocalIps]) { return GetLocalIpList(addrs, kMaxLocalIps); }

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
  CCountDownDlg countDown(this);
  countDown.SetSeconds(m_bIpModified ? 15 : 10);
  if (countDown.DoModal() != kavo::ui::IDOK) {
    m_pLanSearchCtrl->StopSearch();
    return;
  }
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
  AddSearchedDevs();
  SetTimer(ID_TIMER_PLAY_DEFAULT_GROUP, 4000);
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

int CLumoraDlg::AddSearchedDevs() {
  if (m_lstLanSearchDev.empty()) return -1;
  char group[260] = {};
  GetDefaultGroupName(group);
  const findra::FactoryLogin login = findra::GetFactoryLogin();
  bool decoder = false;
  for (const DevInfo& found : m_lstLanSearchDev) {
    if (IsFoundDevListed(found)) continue;
    DevInfo base = found;
    kavo::CopyField(base.GroupName, group);
    kavo::CopyField(base.LoginName, login.user);
    kavo::CopyField(base.LoginPsw, login.password);
    AddFoundDevRecords(base, &decoder);
  }
  if (decoder) EnsureDecoderGroup();
  SaveDevInfo();
  DevicesHost().SelectDefaultScheme();
  RefreshDevTree();
  DevicesHost().NotifyUpdateDeviceList();
  return 0;
}
