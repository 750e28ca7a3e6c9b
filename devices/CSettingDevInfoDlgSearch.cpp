// The LAN and ONVIF search of the settings page, adding found devices, and
// the network change, factory restore and batch address change of found
// devices.
#include <QLineEdit>

#include <cstring>

#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/NetProbe.h"
#include "core/Settings.h"
#include "devices/AuthenticationDlg.h"
#include "devices/CModifyIPDlg.h"
#include "devices/COnvifMonitor.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/DevAddRules.h"
#include "devices/DevGroupRules.h"
#include "devices/DevLoginCheck.h"
#include "devices/DevRecordOps.h"
#include "devices/FoundDevRecords.h"
#include "devices/IDevicesHost.h"
#include "devices/LanDiscovery.h"
#include "devices/NetChangeRules.h"
#include "devices/OnvifFoundCamera.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sdk/vistel/IVistel.h"
#include "sdk/vistel/VistelErrors.h"
#include "sys/DialogService.h"
#include "sys/PeerCall.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"
#include "ui/WinStyles.h"

namespace {

// Enabled by OnBeginSearch and disabled by OnStopSearch. SetEnabled takes an array of exactly four
// ids, so a fifth one means changing its parameter type as well.
const int kSearchNetButtons[] = {1118, 1148, 1146, 1468};
constexpr unsigned kSelectDeviceText = 635;      // "请选择你要修改的设备！"
constexpr unsigned kListedText = 1476;           // "该设备已添加！"
constexpr unsigned kWrongLoginText = 1904;       // "用户名或密码错误"
constexpr unsigned kNoneChangedText = 9747;      // no address was changed
constexpr unsigned kSettingsRefusedText = 9745;  // the device refused the settings
constexpr unsigned kAddedText = 9900;            // "已添加"
// Locked while a search runs: OnStopSearch reads the ticks of 1507 and 1508 again to decide which
// searches to stop, so a tick changed in between would leave a started search running.
const int kSearchKinds[] = {1507, 1508, 1509};

void SetEnabled(DevPageModel& m, const int (&ids)[4], bool on) {
  for (int id : ids) m.Enable(id, on);
}

}  // namespace

// ---- search ---------------------------------------------------------------

void CSettingDevInfoDlg::OnBnClickedBtnIpcSearch() {
  if (!m_pSearchCtrl) {
    WriteLog(6, "CSettingDevInfoDlg::OnBnClickedBtnIpcSearch(): m_pSearchCtrl is null.");
    return;
  }
  // One button does both. m_bSearching is set as the last step of OnBeginSearch and cleared in
  // OnStopSearch, so it tells which half is due.
  if (m_bSearching) OnStopSearch();
  else OnBeginSearch();
}

void CSettingDevInfoDlg::OnBeginSearch() {
  WriteLog(6, "CSettingDevInfoDlg::OnBeginSearch(): Begin IPC search.");
  Pull();
  // Must come before the searches start: it sets both read counts to 0, so the update methods take
  // the new results from index 0 again.
  ClearSearchList();
  if (m_model[1507].checked) m_pSearchCtrl->StartSearch();
  if (m_model[1508].checked) Vistel().StartSearch();
  m_model[1122].text = LoadString(626);
  SetEnabled(m_model, kSearchNetButtons, true);
  for (int id : kSearchKinds) m_model.Enable(id, false);
  Push();
  SetTimer(kSearchTimer, 3000);
  m_bSearching = 1;
}

void CSettingDevInfoDlg::OnStopSearch() {
  WriteLog(6, "CSettingDevInfoDlg::OnStopSearch(): Stop IPC search.");
  KillTimer(kSearchTimer);
  Pull();
  if (m_model[1508].checked) Vistel().StopSearch();
  if (!m_pSearchCtrl) return;
  if (m_model[1507].checked) m_pSearchCtrl->StopSearch();
  // Only the read counts and the flag are reset. The rows and their results stay until the next
  // ClearSearchList, so what was found can still be looked at and picked.
  m_nPrivateCount = m_nOnvifCount = m_bSearching = 0;
  m_model[1122].text = LoadString(616);
  SetEnabled(m_model, kSearchNetButtons, false);
  for (int id : kSearchKinds) m_model.Enable(id, true);
  Push();
}

// Brings the list in step with one merge into m_results. A negative row means there is nothing to
// show; an appended result gets a new list row at the end, any other one rewrites its existing
// row. List rows and result rows must keep the same numbers, because the click, add and batch
// handlers look results up by list row.
void CSettingDevInfoDlg::ShowResultRow(const SearchResultList::Merge& merge, bool onvifCells) {
  if (merge.row < 0) return;
  int row = merge.row;
  if (merge.appended) row = m_pSearchList->AddRow(m_pSearchList->GetItemCount(), "");
  // An ONVIF merge writes columns 0 and 5 and leaves the other cells as they are, so a row already
  // filled from a maker's result keeps its texts.
  const QStringList cells = m_results.CellTexts(merge.row);
  for (int c = 0; c < cells.size(); ++c)
    if (!onvifCells || c == 0 || c == 5) m_pSearchList->SetCellText(row, c, cells[c]);
  m_pSearchList->SetRowData(row, m_results.At(merge.row));
  FitSearchColumns(row);
}

void CSettingDevInfoDlg::UpdatePrivateSearchList() {
  if (!m_pSearchCtrl) return;
  const long n = m_pSearchCtrl->GetDevCount();
  // Reads just the entries that came in since the last call. With m_nPrivateCount at 3 and a
  // device count of 5, entries 3 and 4 are read and the count becomes 5. An entry whose read fails
  // is passed over, and the count moves past it too.
  for (long i = m_nPrivateCount; i < n; ++i) {
    _FINDRA_DEV_INFO block{};
    if (m_pSearchCtrl->GetDevInfo(i, &block, sizeof block) != 0) continue;
    ShowResultRow(m_results.MergePrivate(block, i), false);
  }
  m_nPrivateCount = static_cast<int>(n);
}

void CSettingDevInfoDlg::UpdateOnvifSearchList() {
  const int n = Vistel().GetSearchCount();
  // Works like the maker's list but with its own count, as the two searches number their results
  // separately. The index i goes into the merge so that the result can be traced back to its
  // search entry.
  for (int i = m_nOnvifCount; i < n; ++i) {
    char url[256] = {};
    if (Vistel().GetSearchInfo(url, i) != 0) continue;
    ShowResultRow(m_results.MergeOnvif(url, i), true);
  }
  m_nOnvifCount = n;
}

void CSettingDevInfoDlg::ClearSearchList() {
  m_pSearchList->setUpdatesEnabled(false);
  // The rows go before the results, since each row's data points at an entry of m_results.
  // Painting is off meanwhile so that a long list is redrawn once.
  m_pSearchList->RemoveRows(RR_ALL);
  m_pSearchList->setUpdatesEnabled(true);
  m_results.Clear();
  m_model[1301].text.clear();
  SetIpFields({});
  m_nPrivateCount = m_nOnvifCount = 0;
  Push();
}

void CSettingDevInfoDlg::SetIpFields(const QStringList& texts) {
  // The order follows the list columns and not the ids: the third text goes to 1144 and the fourth
  // to 1143. OnBnClickedBtnIpcModify reads the fields in the same order. A list shorter than five
  // blanks the remaining fields, so an empty one clears them all.
  const int ids[] = {1141, 1142, 1144, 1143, 1145};
  for (int i = 0; i < 5; ++i) m_model[ids[i]].text = i < texts.size() ? texts[i] : QString();
}

void CSettingDevInfoDlg::OnNMClickListIpc() {
  const QList<QTableWidgetItem*> items = m_pSearchList->selectedItems();
  if (items.isEmpty()) return;
  const int row = items.front()->row();
  Pull();
  QStringList texts;
  for (int c = 0; c < 5; ++c) texts << m_pSearchList->GetItemText(row, c).left(255);
  SetIpFields(texts);
  // Marks the result that the network change and the restore work on. The ticks in the list play
  // no part there; they serve the add and the batch change.
  m_results.Select(row);
  Push();
}

void CSettingDevInfoDlg::OnBnClickedBtnSelectAll() {
  Pull();
  m_model[1300].checked = false;
  // Every row takes the state of 1299, so taking that tick away clears all rows. 1300 is unticked
  // first because the two choices exclude each other.
  for (int row = 0; row < m_pSearchList->GetItemCount(); ++row) m_pSearchList->CheckRow(row, m_model[1299].checked);
  Push();
}

void CSettingDevInfoDlg::OnBnClickedBtnSelectInvert() {
  Pull();
  m_model[1299].checked = false;
  // The rows are flipped when 1300 gets ticked; unticking it leaves them as they are.
  if (m_model[1300].checked)
    for (int row = 0; row < m_pSearchList->GetItemCount(); ++row)
      m_pSearchList->CheckRow(row, !m_pSearchList->GetCheck(row));
  Push();
}

std::vector<int> CSettingDevInfoDlg::CheckedRows() const {
  std::vector<int> rows;
  for (int row = 0; row < m_pSearchList->GetItemCount(); ++row)
    if (m_pSearchList->GetCheck(row)) rows.push_back(row);
  return rows;
}

// ---- adding found devices ---------------------------------------------------

void CSettingDevInfoDlg::OnBnClickedBtnIpcAdd() {
  char defaultGroup[260] = {};
  GetDefaultGroupName(defaultGroup);
  // The ticked results are gathered first and then worked through from Taken(), which
  // OnBnClickedBtnIpcModify also walks to keep results of the same device in step.
  m_results.TakeChecked(CheckedRows());
  if (m_results.Taken().empty()) return ShowMsg(kSelectDeviceText);
  bool added = false, decoder = false;
  // One line per device: added, listed already, login refused, no answer.
  QStringList outcomes;
  int notAdded = 0;
  for (_SEARCH_DEV_INFO* result : m_results.Taken()) {
    bool one = false;
    if (result->bOnvif) {
      QStringList failures;
      one = AddSearchedDev(result, &failures) == 0;
      outcomes << (one ? QStringList{FoundDevLine(result->DevBlock.szIP, kAddedText)} : failures);
    } else {
      one = AddSearchedMakerDev(result, defaultGroup, &outcomes, &decoder);
    }
    added = added || one;
    notAdded += one ? 0 : 1;
  }
  // Done once after the loop, however many decoders were added, and before the records are saved.
  if (decoder && EnsureDecoderGroup()) FillGroupCombo();
  if (notAdded > 0) WriteLog(3, "CSettingDevInfoDlg::OnBnClickedBtnIpcAdd(): %d found device(s) not added", notAdded);
  // One success is enough to go on. With three devices ticked and one added, notAdded is 2, the
  // log gets that number, and the save, the tree refresh and the summary of all outcomes still
  // follow.
  if (!added) {
    // A device that could not be added is said so, never as a success.
    if (!outcomes.isEmpty()) ShowText(FoundAddSummary(false, outcomes));
    m_nLastMessage = kListedText;
    return;
  }
  SaveDevInfo();
  DevicesHost().SelectDefaultScheme();
  DevicesHost().RefreshDevTree();
  m_nLastMessage = 609;
  ShowText(FoundAddSummary(true, outcomes));
  DevicesHost().NotifyUpdateDeviceList();
}

// One maker's result; true when it was added. Its line in `outcomes` names
// what came of it. The login is checked against the device before it is
// stored: a refused one is asked for again until the device takes one or
// the operator gives up.
bool CSettingDevInfoDlg::AddSearchedMakerDev(_SEARCH_DEV_INFO* result, const char* defaultGroup, QStringList* outcomes,
                                             bool* decoder) {
  const _FINDRA_DEV_INFO& block = result->DevBlock;
  // Listed already: by its address as name, its serial or its address.
  if (IsDevNameExist(block.szIP) || IsDevSNExist(block.szSerial) || IsDevAddrExist(block.szIP)) {
    outcomes->push_back(FoundDevLine(block.szIP, kListedText));
    return false;
  }
  DevInfo base = FoundDevBase(block, result->nIndex);
  // The group picked on the page wins; the default group serves when none is picked, which shows
  // as an empty name.
  kavo::CopyField(base.GroupName, m_CurGroup.GroupName[0] ? m_CurGroup.GroupName : defaultGroup);
  std::string user = block.szLoginName, password = block.szLoginPsw;
  // A device that left the factory login behind says so in its block: its
  // own login is asked for before anything is tried.
  if (!findra::IsFactoryLogin(user, password) && !AskDevLogin(kavo::FromGbk(block.szIP), user, password, this)) {
    outcomes->push_back(FoundDevLine(block.szIP, kWrongLoginText));
    return false;
  }
  for (;;) {
    kavo::CopyField(base.LoginName, user);
    kavo::CopyField(base.LoginPsw, password);
    // The device may be slow or silent: the page waits for it, the interface goes on.
    const DevLoginTarget target = FoundDevLoginTarget(base);
    // The check takes a list of targets and gives a list of answers; with one target, front() is
    // its answer.
    const DevLoginAnswer answer = kavo::AwaitPeer([&] { return CheckDevLogins({target}).front(); });
    if (answer == DevLoginAnswer::kAccepted) break;
    WriteLog(3, "CSettingDevInfoDlg::AddSearchedMakerDev(): %s %s the login of user %s", block.szIP,
             answer == DevLoginAnswer::kRefused ? "refused" : "did not answer", user.c_str());
    // The prompt comes up for a refusal alone. A device that does not answer ends the loop at
    // once, as another login would not help. When the operator enters a new login, the next round
    // copies it into base and checks it again.
    if (answer != DevLoginAnswer::kRefused || !AskDevLogin(RefusedLoginPrompt(block.szIP), user, password, this)) {
      outcomes->push_back(FoundDevLine(block.szIP, DevLoginAnswerText(answer, kAddedText)));
      return false;
    }
  }
  // Reached only after the device accepted the login, so base holds the accepted one and not
  // necessarily the one from the search block.
  AddFoundDevRecords(base, decoder);
  outcomes->push_back(FoundDevLine(block.szIP, kAddedText));
  return true;
}

// Gives 0 when the camera was added, -1 for a null result, -2 when it is listed already and -3 for
// any other outcome. The reason is appended to failures when the caller passed a list and there is
// a text for it.
int CSettingDevInfoDlg::AddSearchedDev(const _SEARCH_DEV_INFO* result, QStringList* failures) {
  if (!result) return -1;
  char defaultGroup[260] = {};
  GetDefaultGroupName(defaultGroup);
  const _FINDRA_DEV_INFO& block = result->DevBlock;
  const char* group = m_CurGroup.GroupName[0] ? m_CurGroup.GroupName : defaultGroup;
  const OnvifFoundAdd add = AddFoundOnvifCamera(result->szXAddr, group, block.szLoginName, block.szLoginPsw, this);
  if (add.outcome == OnvifFoundAdd::kAdded) return 0;
  if (failures && !add.failure.isEmpty()) failures->push_back(add.failure);
  return add.outcome == OnvifFoundAdd::kListed ? -2 : -3;
}

void CSettingDevInfoDlg::OnBnClickedBtnOneKeyAdd() {
  Pull();
  // Passed on so that the automatic add covers ONVIF cameras only if their search is ticked on
  // this page.
  const bool withOnvif = m_model[1508].checked;
  ClearSearchList();
  DevicesHost().ShowPreviewPage();
  DevicesHost().StartAutoAdd(1500, withOnvif);
}

// ---- network change of found devices -----------------------------------------

void CSettingDevInfoDlg::OnBnClickedBtnIpcModify() {
  Pull();
  const NetFields f{m_model.Text(1141), m_model.Text(1142), m_model.Text(1144), m_model.Text(1143), m_model.Text(1145)};
  // The checks give 0 when the fields pass and otherwise the id of the message to show. Blank
  // fields are reported before a missing selection, and the subnet is checked only once a device
  // is selected.
  if (int blank = CheckNetBlanks(f)) return ShowMsg(blank);
  _SEARCH_DEV_INFO* selected = m_results.Selected();
  if (!selected) return ShowMsg(635);
  const int row = m_results.SelectedRow();
  if (row < 0) return;
  if (int bad = CheckNetSubnet(f)) return ShowMsg(bad);
  // The new settings go to the result only once the device took them.
  const _FINDRA_DEV_INFO changed = WithNetFields(selected->DevBlock, f);
  if (selected->bOnvif) {
    AuthenticationDlg login(this);
    // Giving up here sends nothing and leaves the result unchanged. SendToFoundCamera then signs
    // in with g_szAuthUser and g_szAuthPassword.
    if (login.DoModal() != kavo::ui::IDOK) return;
    // Named by the address its service was reached at.
    char host[128] = {};
    GetHostFromUrl(selected->szXAddr, host, sizeof host);
    const long set = SendToFoundCamera(selected->szXAddr, host, OnvifNetSettings(f));
    // A maker's result for the address may have taken the row meanwhile.
    if (set == 0 && selected->bOnvif) selected->DevBlock = changed;
    return;
  }
  // Asked for makers' devices alone; the ONVIF branch has returned by now.
  if (int dns = CheckMakerDns(f)) return ShowMsg(dns);
  // A working copy, since SendToFoundDev may write a newly entered login into it. It replaces the
  // result's block only after success, so a failed change leaves the result as it was. The old
  // address is passed separately because the copy already holds the new one, and a prompt has to
  // name the device by the address it still has.
  _FINDRA_DEV_INFO sent = changed;
  const long result = SendToFoundDev(selected->nIndex, sent, false, selected->DevBlock.szIP);
  if (result != 0) {
    WriteLog(-2, "CSettingDevInfoDlg::OnBnClickedBtnIpcModify(): SetDevNetInfo failed, ret=%ld", result);
    return TellFoundDevOutcome(selected->DevBlock, result, 624);
  }
  // Other taken results with the same serial stand for the same device, so they get the new
  // network fields too. The rest of their block stays.
  for (_SEARCH_DEV_INFO* taken : m_results.Taken())
    if (taken != selected && std::strcmp(taken->DevBlock.szSerial, selected->DevBlock.szSerial) == 0)
      taken->DevBlock = WithNetFields(taken->DevBlock, f);
  selected->DevBlock = sent;
  const QStringList cells = m_results.CellTexts(row);
  // Cells 0 to 4 are the ones that mirror the five network fields; the others are not touched by
  // this change.
  for (int c = 0; c < 5; ++c) m_pSearchList->SetCellText(row, c, cells[c]);
  ShowMsg(624);
}

void CSettingDevInfoDlg::OnBnClickedBtnIpcRestore() {
  _SEARCH_DEV_INFO* selected = m_results.Selected();
  if (!selected) return ShowMsg(637);
  // A result whose model reads ONVIF_DEV is left alone without a message, since the restore goes
  // through the maker's search control.
  if (m_results.SelectedRow() < 0 || std::strcmp(selected->DevBlock.szModel, "ONVIF_DEV") == 0) return;
  // The result's own block is handed over, not a copy, so a login entered at the prompt stays with
  // the result for the next action.
  const long result = SendToFoundDev(selected->nIndex, selected->DevBlock, true, selected->DevBlock.szIP);
  if (result != 0) {
    WriteLog(-2, "CSettingDevInfoDlg::OnBnClickedBtnIpcRestore(): RestoreDev failed, ret=%ld", result);
    return TellFoundDevOutcome(selected->DevBlock, result, 638);
  }
  ShowMsg(638);
}

// Sends a restore or a network change and repeats it for as long as the device refuses the login
// and the operator enters another. Each new login is written into the caller's block, so the block
// ends up with the last one tried. Without a search control it reports a network error.
long CSettingDevInfoDlg::SendToFoundDev(long index, _FINDRA_DEV_INFO& block, bool restore,
                                        const std::string& ownAddress) {
  if (!m_pSearchCtrl) return FINDRA_E_NETWORK;
  for (;;) {
    // The device may be slow or silent: the page waits for it, the interface goes on.
    IFindraCtrl* search = m_pSearchCtrl;
    const long result = kavo::AwaitPeer([&] {
      return restore ? search->RestoreDev(index, &block, sizeof block)
                     : search->SetDevNetInfo(index, &block, sizeof block);
    });
    // Success and every failure but a refusal end the loop here. A cancelled prompt hands back the
    // refusal itself, so the caller has a result to report.
    if (result != FINDRA_E_REFUSED) return result;
    std::string user, password;
    if (!AskDevLogin(RefusedLoginPrompt(ownAddress), user, password, this)) return result;
    kavo::CopyField(block.szLoginName, user);
    kavo::CopyField(block.szLoginPsw, password);
  }
}

// Unlike SendToFoundDev, this tells the operator the outcome itself, success included, so the
// caller shows no message of its own. It gives back the last result code.
long CSettingDevInfoDlg::SendToFoundCamera(const std::string& url, const std::string& address,
                                           const OVF_NET_SETTINGS& settings) {
  for (;;) {
    // Emptied for each attempt, so words from a refused login cannot turn up beside the outcome of
    // a later one.
    char error[512] = {};
    // The camera may be slow or silent: the page waits for it, the interface goes on.
    const int set = kavo::AwaitPeer([&] {
      return Vistel().SetNetworkInterface(url.c_str(), g_szAuthUser, g_szAuthPassword, &settings, error, sizeof error);
    });
    if (set == vistel::kOvfOk) {
      m_nLastMessage = 624;
      ShowMsg(624);
      return set;
    }
    WriteLog(-2, "CSettingDevInfoDlg::OnBnClickedBtnIpcModify(): SetNetworkInterface of %s failed, ret=%d",
             address.c_str(), set);
    std::string user, password;
    // Only a login failure leads to the prompt. Any other failure, or a cancelled prompt, falls
    // through to the outcome text below.
    if (set == vistel::kOvfAuth && AskDevLogin(RefusedLoginPrompt(address), user, password, this)) {
      // The login the camera is given next is the one proposed next time.
      kavo::CopyField(g_szAuthUser, user);
      kavo::CopyField(g_szAuthPassword, password);
      continue;
    }
    const unsigned text = OnvifNetChangeText(set);
    m_nLastMessage = static_cast<int>(text);
    QString line = FoundDevLine(address, text);
    // The camera's own words when it refused the settings.
    if (error[0] && text == kSettingsRefusedText) line += " (" + kavo::FromGbk(error) + ")";
    ShowText(line);
    return set;
  }
}

// doneText is the message of the action that was tried: 624 for the network change, 638 for the
// restore. The line names the device by the address in its block.
void CSettingDevInfoDlg::TellFoundDevOutcome(const _FINDRA_DEV_INFO& block, long result, unsigned doneText) {
  const unsigned text = FoundDevResultText(result, doneText);
  m_nLastMessage = static_cast<int>(text);
  ShowText(FoundDevLine(block.szIP, text));
}

void CSettingDevInfoDlg::OnBnClickedBtnAutoGet() {
  if (!m_pSearchCtrl) return;
  Pull();
  // Fills the fields with a proposed address and this computer's network parameters. Nothing is
  // sent to a device until the operator asks for the change.
  m_model[1141].text = kavo::FromGbk(m_pSearchCtrl->GetAutoIpAddr());
  m_model[1142].text = kavo::FromGbk(m_pSearchCtrl->GetLocalNetParam(1));
  m_model[1144].text = kavo::FromGbk(m_pSearchCtrl->GetLocalNetParam(2));
  m_model[1143].text = kavo::FromGbk(m_pSearchCtrl->GetLocalNetParam(3));
  m_model[1145].text = kavo::FromGbk(m_pSearchCtrl->GetLocalNetParam(4));
  Push();
}

void CSettingDevInfoDlg::OnBnClickedBtnBatchModifyIp() {
  DevInfoList devices;
  for (int row : CheckedRows()) {
    const _SEARCH_DEV_INFO* result = m_results.At(row);
    if (!result) continue;
    // Each ticked result is copied into a fresh, zeroed record that lives for this call alone.
    // SearchIndex and SearchInfo are what is filled in, so the dialog can address the device by
    // its search entry and the saved device list is not involved.
    devices.push_back(MakeZeroDevInfo());
    devices.back().SearchIndex = result->nIndex;
    devices.back().SearchInfo = result->DevBlock;
  }
  if (devices.empty()) return ShowMsg(635);
  CModifyIPDlg dlg(nullptr);
  dlg.SetDevList(devices);
  dlg.SetSearchCtrl(m_pSearchCtrl);
  dlg.DoModal();
  // One message: whether any address changed, then what became of each device.
  m_nLastMessage = dlg.Done() > 0 ? 1503 : static_cast<int>(kNoneChangedText);
  ShowText((QStringList{LoadString(static_cast<UINT>(m_nLastMessage))} + dlg.Outcomes()).join('\n'));
}
