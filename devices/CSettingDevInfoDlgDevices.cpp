// The device Add, Delete and Modify buttons of the settings page.
#include <cstring>
#include <mutex>

#include "core/AppUtils.h"
#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/CDevStatusEvents.h"
#include "devices/COnvifMonitor.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/DevAddRules.h"
#include "devices/DevModifyRules.h"
#include "devices/DevRecordOps.h"
#include "devices/DevRecordTeardown.h"
#include "devices/IDevicesHost.h"
#include "devices/OnvifFoundCamera.h"
#include "devices/StrategyMembers.h"
#include "live/CVssPlayer.h"
#include "live/LiveControls.h"
#include "live/VssDevInfo.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sdk/relk/Relk.h"
#include "sdk/vistel/IVistel.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "sys/ThreadAltStack.h"

namespace {

// Carries out Add, Delete and Modify for local devices, ONVIF cameras, cloud devices and relay
// servers. A handler pulls the page into m_model, checks the values, then builds, connects and
// lists records, saves them and refreshes the tree. Records with the same DevId belong to one
// device, so delete and modify may touch several. ONVIF address lookups run on threads kept in
// m_onvifThreads; an address check posts its outcome back to the page, which then stores the
// camera. Modify renames in place when only group or name differ, and otherwise tears the records
// down and rebuilds them.
const char kAddLog[] = "CSettingDevInfoDlg::OnBnClickedBtnDevAdd():Add a device channel";
const char kDelFunc[] = "CSettingDevInfoDlg::OnBnClickedBtnDevDel()";
const char kModifyFunc[] = "CSettingDevInfoDlg::OnBnClickedBtnDevModify()";
const char kModifyLog[] = "CSettingDevInfoDlg::OnBnClickedBtnDevModify():Add a device channel";
constexpr long kCmdGetSystemInfo = 1012;

void RefreshTree() { DevicesHost().RefreshDevTree(); }

// These types can have several records under one DevId, so a removal has to go on looking after
// its first match.
bool IsRecorderOrStreams(const DevInfo& dev) { return dev.DevType == DEV_TYPE_DVS || dev.DevType == DEV_TYPE_NVR; }

// Removes the records of `devId` (cloud records only when `cloud`) with
// their teardown; true when one was removed. The ONVIF subscriptions of the
// removed cameras are handed back to be ended once the list is unlocked.
bool RemoveDevRecords(const char* devId, bool cloud, std::vector<int>* subscriptions) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  bool removed = false;
  for (auto it = g_lstDevInfo.begin(); it != g_lstDevInfo.end();) {
    // With `cloud` set, a local record with the same id is passed over; without it, the DevId
    // alone decides.
    if (std::strcmp(it->DevId, devId) != 0 || (cloud && it->nPltDev == 0)) {
      ++it;
      continue;
    }
    DevInfo& dev = *it;
    // Teardown and report come before the erase, while the record still exists to be read.
    TearDownDevRecord(dev, kDelFunc);
    ReportDevRemoved(dev);
    if (cloud && dev.LoginStreamId > 0 && g_pPulvexCtrl) {
      g_pPulvexCtrl->DeleteStream(dev.LoginStreamId);
      dev.LoginStreamId = 0;
    }
    // The handle is only collected here and zeroed in the record. Cloud removals skip this block,
    // so their vector stays empty.
    if (!cloud && dev.OnvifDev == 1) {
      if (dev.OnvifAlarmHandle) subscriptions->push_back(dev.OnvifAlarmHandle);
      dev.OnvifAlarmHandle = 0;
      COnvifMonitor::Instance().RemoveOnvifMonitor(dev.OnvifSerAddr);
    }
    // Read before the erase, because `dev` refers into the list and is dead afterwards.
    const bool more = IsRecorderOrStreams(dev);
    g_lstDevInfo.erase(it);
    removed = true;
    if (!more) break;
    // The erase has invalidated `it`, so the search for further channels starts again from the
    // front. It ends when a full pass finds no match.
    it = g_lstDevInfo.begin();
  }
  if (!cloud && removed) ForgetDeletedStrategyMembers();
  return removed;
}

// Ending a subscription talks to the camera: never while the list is locked.
void EndSubscriptions(const std::vector<int>& handles) {
  for (int handle : handles) Vistel().UnSetCallBackAlarmInfo(handle);
}

}  // namespace

// The leading :: picks the free function of the same name; without it this member would call
// itself without end. The same holds for the address check below.
bool CSettingDevInfoDlg::IsDevNameExist(const char* name) const { return ::IsDevNameExist(name); }
bool CSettingDevInfoDlg::IsDevAddrExist(const char* address) const { return ::IsDevAddrExist(address); }

// ---- add ----------------------------------------------------------------

void CSettingDevInfoDlg::OnBnClickedBtnDevAdd() {
  Pull();
  if (m_model.devSource == kSourceOnvif) {
    AddOnvifDevInfo();
    return;
  }
  if (m_model.devSource == kSourceCloud) {
    // The follow-up runs only when the device was added and saved in full, which is what a result
    // of 0 means.
    if (AddCloudDev(0) == 0) DevicesHost().CloudPostPhonePv();
    return;
  }
  const DevForm form = ReadDevForm(m_model);
  // The check returns the number of the message to show, and 0 when the form may be added.
  if (int refusal = CheckLocalAdd(form)) return ShowMsg(refusal);
  if (form.typeIndex == kTypeVss) AddVssServer(form);
  else AddLocalDevice(form);
}

// A node is listed and saved only after both the login and the device list request succeeded, so a
// listed node starts with a usable login handle. Each earlier return leaves the list as it was.
void CSettingDevInfoDlg::AddVssServer(const DevForm& form) {
  const int port = PortValue(form.videoPort);
  if (VssNodeExists(form.name, form.address, port)) return ShowMsg(608);
  const std::string address = ResolveIpv4(form.address);
  if (address.empty()) return ShowMsg(1066);
  const std::string digest = GetMd5String(form.password);
  IDevicesHost& host = DevicesHost();
  // Starts as "unanswered", so a login that fails without setting a verdict falls to the default
  // case of TellRelayRefusal and is told as a plain failed add.
  int32_t verdict = kRelkLoginUnanswered;
  const intptr_t handle = host.RelkLogin(address.c_str(), port, form.login.c_str(), digest.c_str(), &verdict);
  if (!handle) return TellRelayRefusal(form, verdict);
  if (host.RelkInviteDeviceList(handle) != 1) {
    // The server refused its device list: keep no login open for it.
    host.RelkLoginOut(handle);
    return ShowMsg(1066);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
    g_lstVssNode.push_back(BuildVssNode(form, handle));
  }
  SaveVssInfo();
}

// The relay server's reason, on the page and in the log: a wrong login, a
// server with no free place, a server that serves a chain (or a loop), a
// server logged into this client already (the loop this login would close).
void CSettingDevInfoDlg::TellRelayRefusal(const DevForm& form, int32_t verdict) {
  constexpr int kWrongLogin = 1904, kServerFull = 10103, kChainOrLoop = 9860, kAddFailed = 1066, kLoop = 10104;
  const char* reason = "no answer";
  int text = kAddFailed;
  switch (verdict) {
    case kRelkLoginRefused: reason = "a wrong user name or password", text = kWrongLogin; break;
    case kRelkLoginFull: reason = "every place of its service is taken", text = kServerFull; break;
    case kRelkLoginChainTooLong: reason = "it serves a chain of relay servers, or a loop", text = kChainOrLoop; break;
    case kRelkLoginLoop: reason = "it is logged into this client already, a loop", text = kLoop; break;
    default: break;
  }
  WriteLog(3, "CSettingDevInfoDlg::AddVssServer(): the relay server %s (%s:%s) was not added: %s", form.name.c_str(),
           form.address.c_str(), form.videoPort.c_str(), reason);
  // ShowText gets words, not a number, so the number is recorded by hand.
  m_nLastMessage = text;
  const QString name = kavo::FromGbk(form.name), shown = LoadString(text);
  // Three of the texts take the server's name through arg(), the wrong login text gets it in
  // front, and the general failure is shown without it.
  if (text == kServerFull || text == kChainOrLoop || text == kLoop) ShowText(shown.arg(name));
  else if (text == kWrongLogin) ShowText(name + ": " + shown);
  else ShowText(shown);
}

void CSettingDevInfoDlg::AddLocalDevice(const DevForm& form) {
  // A plain RTSP camera has no device control to say whether it is there:
  // its stream is asked for first, and what came of it is told.
  const std::vector<DevInfo> records = BuildLocalRecords(form, g_szVendorNumber);
  // The stream is asked for only when the form yields exactly one plain RTSP record and the stream
  // control exists. Otherwise the device is stored at once, with no finding to report.
  if (records.size() != 1 || !IsPlainRtspCamera(records.front()) || !g_pPulvexCtrl)
    return StoreLocalDevice(form, QString());
  if (m_streamCheck && m_streamCheck->Running()) return;  // the camera typed before is still being asked
  m_streamCheck = std::make_unique<CRtspStreamCheck>(g_pPulvexCtrl);
  const DevInfo record = records.front();
  // The callback holds its own copies of form and record, because it may run after this method has
  // returned and the caller's form is gone. When the stream isn't found it only shows the reason
  // and stores nothing.
  const bool asked = m_streamCheck->Start(record, [this, form, record](const RtspStreamFound& found) {
    const QString text = RtspStreamFoundText(record, found);
    if (!found.found) return ShowText(text);
    // The list may have changed while the camera was asked.
    if (int refusal = CheckLocalAdd(form)) return ShowMsg(refusal);
    StoreLocalDevice(form, text);
  });
  // A check that could not be started doesn't block the add; the camera is stored unchecked.
  if (!asked) StoreLocalDevice(form, QString());
}

// The records are built afresh from the form, so the caller need not pass them. Each is connected
// before it is listed, and the file is written once, after the last one.
void CSettingDevInfoDlg::StoreLocalDevice(const DevForm& form, const QString& found) {
  IDevicesHost& host = DevicesHost();
  for (DevInfo& dev : BuildLocalRecords(form, g_szVendorNumber)) {
    ConnectNewRecord(dev, ConnectOptionsFor(dev), kAddLog);
    AppendDevRecord(dev);
    const bool decoder = dev.DevType == DEV_TYPE_DECODER;
    // Decoders are kept out of the default scheme.
    if (!decoder && host.DefaultSchemeReady()) host.AddDevToDefaultScheme(dev);
  }
  SaveDevInfo();
  host.SelectDefaultScheme();
  RefreshTree();
  m_nLastMessage = 609;
  ShowText(found.isEmpty() ? LoadString(609) : LoadString(609) + " " + found);
  host.NotifyUpdateDeviceList();
}

namespace {

// The outcome of an address check, posted from its worker to the page.
struct OnvifAddressChecked {
  // The form travels with the result, so the camera is stored with the values that were checked,
  // even if the page's fields have been changed meanwhile.
  DevForm form;
  OnvifAddressCheck check;
};

}  // namespace

// A result of 0 means that the worker was started, not that the camera was added; that is settled
// later in OnOnvifAddressChecked. -1 is message 613, -2 another refusal, -3 a check still running.
int CSettingDevInfoDlg::AddOnvifDevInfo() {
  const DevForm form = ReadDevForm(m_model);
  if (int refusal = CheckOnvifAdd(form)) {
    ShowMsg(refusal);
    return refusal == 613 ? -1 : -2;
  }
  if (m_bOnvifChecking) return -3;  // the camera typed before is still being asked
  // Set before the worker starts and cleared when its message arrives, so at most one address
  // check is under way.
  m_bOnvifChecking = true;
  std::lock_guard<std::mutex> lock(m_threadsMutex);
  m_onvifThreads.emplace_back([this, form] {
    kavo::InstallThreadAltStack();
    auto done = std::make_unique<OnvifAddressChecked>();
    done->form = form;
    done->check = CheckOnvifAddress(form.address, form.login, form.password);
    // The worker touches neither the list nor the page's fields. It hands its result over by
    // message, and OnMessage passes it on.
    PostOwnedMessage(this, WM_ONVIF_ADDRESS_CHECKED, 0, std::move(done));
  });
  return 0;
}

LRESULT CSettingDevInfoDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_ONVIF_ADDRESS_CHECKED) return CMsgTarget::OnMessage(msg, wParam, lParam);
  if (const auto* done = MsgPayload<OnvifAddressChecked>(lParam)) OnOnvifAddressChecked(done->form, done->check);
  return 0;
}

// Only a camera that took the login and offers a stream is stored, with the
// service address and the ports it reported.
void CSettingDevInfoDlg::OnOnvifAddressChecked(const DevForm& form, const OnvifAddressCheck& check) {
  // Cleared ahead of the early returns; otherwise one failed check would make later adds end with
  // -3.
  m_bOnvifChecking = false;
  if (check.step != OnvifAddressCheck::kChecked) {
    m_nLastMessage = static_cast<int>(OnvifAddressStepText(check.step));
    return ShowText(OnvifAddressFailure(form.address, check.step));
  }
  // The list may have changed while the camera was asked.
  if (IsDevNameExist(form.name.c_str()) || IsDevAddrExist(check.host.c_str())) return ShowMsg(608);
  // check.info is dereferenced here, which relies on the kChecked step tested above.
  DevInfo dev = FoundOnvifRecord(check.host, check.url, form.group, form.login, form.password, *check.info,
                                 g_lstDevInfo.size());
  // The name typed on the page replaces whatever name the built record carries.
  kavo::CopyField(dev.DevName, form.name);
  ConnectNewRecord(dev, ConnectOptionsFor(dev), nullptr);
  AppendDevRecord(dev);
  SaveDevInfo();
  RefreshTree();
  AddOnvifDev(&dev);
  WriteLog(6, "CSettingDevInfoDlg::OnOnvifAddressChecked(): added %s, service %s, video port %d, web port %d",
           check.host.c_str(), check.url.c_str(), dev.VideoPort, dev.WebPort);
  ShowMsg(609);
  DevicesHost().NotifyUpdateDeviceList();
}

int CSettingDevInfoDlg::StartOnvifAddrThread(const DevInfo* dev) {
  if (!dev) return -1;
  // The thread may outlive the caller's record, so it works on its own copy. OnvifAddrThread takes
  // ownership and deletes it.
  auto* copy = new DevInfo(*dev);
  std::lock_guard<std::mutex> lock(m_threadsMutex);
  m_onvifThreads.emplace_back([this, copy] { OnvifAddrThread(copy); });
  return 0;
}

int CSettingDevInfoDlg::OnvifAddrThread(DevInfo* copy) {
  kavo::InstallThreadAltStack();
  char url[256] = {};
  // An empty address counts as a failure, even with a result of 0. The camera is asked before the
  // list is locked, so a slow answer doesn't hold up other users of the list.
  if (Vistel().GetAddrByIP(copy->IPAddr, url) == 0 && url[0]) {
    kavo::CopyField(copy->OnvifSerAddr, url);
    {
      // The listed records are found again by IP address under the lock, since the list may have
      // changed during the lookup. The copy is updated as well, because AddOnvifDev works from it.
      std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
      for (DevInfo& dev : g_lstDevInfo)
        if (dev.OnvifDev == 1 && std::strcmp(dev.IPAddr, copy->IPAddr) == 0) kavo::CopyField(dev.OnvifSerAddr, url);
    }
    AddOnvifDev(copy);
  }
  delete copy;
  return 0;
}

void CSettingDevInfoDlg::JoinOnvifAddrThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    // The threads are swapped out so that the mutex is free during the joins, which may wait for a
    // slow camera. A thread added after the swap is left for the next call.
    threads.swap(m_onvifThreads);
  }
  for (std::thread& t : threads) t.join();
}

// ---- delete -------------------------------------------------------------

void CSettingDevInfoDlg::OnBnClickedBtnDevDel() {
  Pull();
  if (m_model.devSource == kSourceCloud) {
    const std::string text = kavo::ToGbk(m_model.Text(1049));
    if (text.empty()) return ShowMsg(613);
    // Cuts the text at the first dot, to at most 255 characters: "cam7.host" gives "cam7". Without
    // a dot, find returns npos, the cap of 255 applies and the whole of a short text is the id.
    DelDevInfo(text.substr(0, std::min<size_t>(text.find('.'), 255)).c_str(), 1);
    return;
  }
  const int type = m_model.Index(1286);
  // A true result from the TV wall stops the delete before any record is touched.
  if (type == kTypeDecoder && DevicesHost().TVWallRemoveDecoder(m_DevInfo, 0)) return ShowMsg(634);
  if (type == kTypeVss) {
    DeleteVssServer();
    return;
  }
  DeleteLocalDevice();
}

bool CSettingDevInfoDlg::DeleteVssServer() {
  const DevForm form = ReadDevForm(m_model);
  const int port = PortValue(form.videoPort);
  for (auto it = g_lstVssNode.begin(); it != g_lstVssNode.end(); ++it) {
    // Name, address and port must all match. If no node does, the method returns false and shows
    // nothing.
    if (form.name != it->DevName || form.address != it->IPAddr || it->nPort != port) continue;
    IDevicesHost& host = DevicesHost();
    host.RelkLoginOut(it->lLoginHandle);
    if (it->pDevList) {
      for (_VSS_DEV_INFO& item : *it->pDevList) {
        host.StopVssWatchOf(item);
        // A player is closed before it is deleted, and the watches are stopped before that, while
        // the list they refer to still exists.
        if (item.pPlayer) item.pPlayer->Close();
        delete item.pPlayer;
        item.pPlayer = nullptr;
      }
    }
    {
      std::lock_guard<std::recursive_mutex> lock(g_csVssNode);
      delete it->pDevList;
      it->pDevList = nullptr;
      // The erase invalidates `it`, so the method must leave the loop from here on and returns
      // below.
      g_lstVssNode.erase(it);
    }
    RefreshTree();
    ShowMsg(610);
    SaveVssInfo();
    return true;
  }
  return false;
}

void CSettingDevInfoDlg::DeleteLocalDevice() {
  DevicesHost().TVWallRemoveCamera(m_DevInfo.DevId);
  std::vector<int> subscriptions;
  const bool removed = RemoveDevRecords(m_DevInfo.DevId, false, &subscriptions);
  // The handles are ended before the result is looked at, and by then RemoveDevRecords has
  // released the list lock.
  EndSubscriptions(subscriptions);
  if (!removed) return ShowMsg(611);
  SaveDevInfo();
  RefreshTree();
  ShowMsg(610);
}

// With showMsg 0 the caller has to save the list, as CommitCloudSteps does after adding the
// replacement. Otherwise the list is saved here, but only if something was removed.
void CSettingDevInfoDlg::DelDevInfo(const char* devId, int showMsg) {
  std::vector<int> none;
  const bool removed = RemoveDevRecords(devId, true, &none);
  if (removed) RefreshTree();
  if (!showMsg) return;
  if (!removed) return ShowMsg(611);
  SaveDevInfo();
  ShowMsg(610);
}

int CSettingDevInfoDlg::FindDevWnd(const DevInfo* dev) {
  if (!dev || (dev->DevType != DEV_TYPE_IPC && dev->DevType != DEV_TYPE_NVR)) return -1;
  for (int wnd = 0; wnd < 64; ++wnd) {
    const DevInfo* shown = DevicesHost().WndDevInfo(wnd);
    if (!shown || std::strcmp(shown->DevId, dev->DevId) != 0) continue;
    // The channels of a recorder share one DevId, so the channel must match too: looking for
    // channel 3 passes over a window that shows channel 1.
    if (dev->DevType == DEV_TYPE_NVR && shown->CurNVRChannel != dev->CurNVRChannel) continue;
    return wnd;
  }
  return -1;
}

// ---- modify ---------------------------------------------------------------

// The record the modify starts from: the listed record the page shows (by
// DevId and channel), not whatever another tree clicked last, so that no
// field of another device is carried into the rebuilt record.
bool CSettingDevInfoDlg::FindModifyBase(DevInfo* base) const {
  const DevInfo* first = nullptr;
  for (const DevInfo& dev : g_lstDevInfo) {
    if (std::strcmp(dev.DevId, m_DevInfo.DevId) != 0) continue;
    // An exact match on name and channel wins. Failing that, the first record with the same DevId
    // is taken, and with none `base` stays untouched.
    if (std::strcmp(dev.DevName, m_DevInfo.DevName) == 0 && dev.CurNVRChannel == m_DevInfo.CurNVRChannel) {
      *base = dev;
      return true;
    }
    if (!first) first = &dev;
  }
  if (first) *base = *first;
  return first != nullptr;
}

void CSettingDevInfoDlg::OnBnClickedBtnDevModify() {
  Pull();
  if (m_model.devSource == kSourceCloud) {
    for (int id : {1049, 1050, 1052})
      if (m_model.Text(id).trimmed().isEmpty()) return SetFocusTo(id);
    const std::string text = kavo::ToGbk(m_model.Text(1049).trimmed());
    const std::string id = text.substr(0, text.find('.'));
    for (const DevInfo& dev : g_lstDevInfo)
      if (id == dev.DevId && dev.nPltDev != 0) {
        // AddCloudDev may erase the record this loop stands on, so the loop must not go on after
        // it.
        AddCloudDev(1);
        return;
      }
    return;
  }
  const DevForm form = ReadDevForm(m_model);
  // A relay server can only be renamed; the device records are not touched.
  if (form.typeIndex == kTypeVss) {
    if (form.group.empty() || form.name.empty() || form.address.empty() || form.login.empty()) return ShowMsg(613);
    return ModifyVssServer(form);
  }
  if (!m_DevInfo.DevName[0]) return ShowMsg(612);
  DevInfo base = MakeZeroDevInfo();
  if (!FindModifyBase(&base)) return ShowMsg(615);
  // A changed type is confirmed first; any answer but Ok ends the modify with nothing changed.
  if (form.typeIndex != RecordTypeIndex(base)) {
    kavo::MsgBoxRequest ask;
    ask.parent = this;
    ask.caption = kavo::FromGbk(g_strTitle);
    ask.text = LoadString(629);
    ask.buttons = kavo::MsgBoxButtons::OkCancel;
    if (kavo::AskUser(ask) != kavo::MsgBoxAnswer::Ok) return;
  }
  if (form.group.empty() || form.name.empty() || form.address.empty() || form.login.empty()) return ShowMsg(613);
  if (ModifyFormUnchanged(form, base)) return ModifyInPlace(form, base);
  // Ports are required for all types but the decoder, and only here, as an unchanged form has
  // already gone to ModifyInPlace.
  if (form.typeIndex != kTypeDecoder && (form.videoPort.empty() || form.ptzPort.empty())) return ShowMsg(613);
  if (form.typeIndex == kTypeDecoder && DevicesHost().TVWallRemoveDecoder(m_DevInfo, 0)) return ShowMsg(634);
  if (HasHash(form.name) || HasHash(form.address) || HasHash(form.login)) return ShowMsg(630);
  if (int dup = CheckModifyDuplicates(form, m_DevInfo)) return ShowMsg(dup);
  ModifyRebuild(form, base);
}

// The new group goes to all records of the device, the new name only to those that stand for the
// device itself. For a recorder that is channel 0: its channels 1 to 4 would change group and keep
// their names.
void CSettingDevInfoDlg::ModifyInPlace(const DevForm& form, const DevInfo& base) {
  if (form.group == base.GroupName && form.name == base.DevName) return;
  if (int dup = CheckRenameDuplicate(form, m_DevInfo)) return ShowMsg(dup);
  std::string newName;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (DevInfo& dev : g_lstDevInfo) {
      if (std::strcmp(dev.DevId, m_DevInfo.DevId) != 0) continue;
      kavo::CopyField(dev.GroupName, form.group);
      const bool ownRecord = dev.DevType == DEV_TYPE_IPC || dev.DevType == DEV_TYPE_DECODER || dev.DevType == 5 ||
                             (dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel == 0);
      if (ownRecord && form.name != base.DevName) {
        kavo::CopyField(dev.DevName, form.name);
        newName = form.name;
        DevicesHost().MaintModifyDevName(dev);
        if (!base.OnvifDev && dev.pMirtelCtrl)
          dev.pMirtelCtrl->SendSystemMsg(dev.MirtelId, "SYSTEM_CONTROL_MESSAGE", kCmdGetSystemInfo, 0, "");
        // dev.DevName is already overwritten, so the old name the members are found by has to come
        // from `base`.
        RenameStrategyMembers(dev.DevId, base.DevName, dev.DevName);
      }
      if (!dev.IsWatching) continue;
      const int wnd = FindDevWnd(&dev);
      // The window's record is updated too, or it would go on with the old group and name.
      if (DevInfo* shown = wnd >= 0 ? DevicesHost().WndDevInfo(wnd) : nullptr) {
        kavo::CopyField(shown->GroupName, dev.GroupName);
        kavo::CopyField(shown->DevName, dev.DevName);
      }
    }
  }
  kavo::CopyField(m_DevInfo.GroupName, form.group);
  // The page's record takes the new name only if it bore the old one; a channel with a name of its
  // own keeps it.
  if (!newName.empty() && std::strcmp(m_DevInfo.DevName, base.DevName) == 0)
    kavo::CopyField(m_DevInfo.DevName, newName);
  SaveDevInfo();
  RefreshTree();
  ShowMsg(614);
  DevicesHost().SelectDevByName(newName.c_str());
  DevicesHost().NotifyUpdateDeviceList();
}

void CSettingDevInfoDlg::ModifyVssServer(const DevForm& form) {
  const int port = PortValue(form.videoPort);
  // Names are searched first, so a rename can't give two servers the same name. If the name
  // belongs to the server at this very address and port, nothing has changed and nothing is shown.
  for (const _VSS_NODE_INFO& node : g_lstVssNode)
    if (form.name == node.DevName) {
      if (form.address != node.IPAddr || node.nPort != port) ShowMsg(608);
      return;
    }
  for (_VSS_NODE_INFO& node : g_lstVssNode)
    if (form.address == node.IPAddr && node.nPort == port) {
      kavo::CopyField(node.DevName, form.name);
      RefreshTree();
      ShowMsg(614);
      return;
    }
}

// A record shown in a window is stopped there and re-opened after the
// rebuild; an IPC's entry carries its new name and address.
void CSettingDevInfoDlg::KeepReWatch(DevInfo& dev, const DevForm& form, bool renameEntry) {
  // The window is looked up before the watch is stopped, while it still shows the record.
  const int wnd = FindDevWnd(&dev);
  DevicesHost().OnStopWatch(&dev, TRUE);
  dev.IsWatching = 0;
  // A record found in no window is stopped but gets no entry to re-open.
  if (wnd < 0) return;
  auto entry = std::make_unique<DevInfo>(dev);
  if (renameEntry && entry->DevType == DEV_TYPE_IPC) {
    kavo::CopyField(entry->DevName, form.name);
    kavo::CopyField(entry->IPAddr, form.address);
    // For an IPC the entry's DevId is set to the new address as well, not just its IPAddr.
    kavo::CopyField(entry->DevId, form.address);
  }
  m_lstReWatch.push_back({std::move(entry), wnd});
}

void CSettingDevInfoDlg::ModifyRebuild(const DevForm& form, const DevInfo& base) {
  // Watched recorder channels are all stopped before the first record is erased. KeepReWatch
  // clears IsWatching, so the loop below doesn't queue them a second time.
  if (m_DevInfo.DevType == DEV_TYPE_NVR)
    for (DevInfo& dev : g_lstDevInfo)
      if (std::strcmp(dev.DevId, m_DevInfo.DevId) == 0 && dev.IsWatching) KeepReWatch(dev, form, false);
  std::vector<DevInfo> removed;
  DevInfoList::iterator insertAt = g_lstDevInfo.end();
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (auto it = g_lstDevInfo.begin(); it != g_lstDevInfo.end();) {
      if (std::strcmp(it->DevId, m_DevInfo.DevId) != 0) {
        ++it;
        continue;
      }
      if (it->IsWatching) KeepReWatch(*it, form, true);
      TearDownDevRecord(*it, kModifyFunc);
      if (it->OnvifDev == 1) COnvifMonitor::Instance().RemoveOnvifMonitor(it->OnvifSerAddr);
      removed.push_back(*it);
      // Each erase moves the insert position to the record after the one removed. With A1, A2, B
      // in the list it is first A2, then B, so the rebuilt records go in before B and the device
      // keeps its place.
      insertAt = g_lstDevInfo.erase(it);
      it = g_lstDevInfo.begin();
    }
  }
  if (removed.empty()) return ShowMsg(615);
  std::vector<DevInfo> records = BuildRebuiltRecords(base, form, g_szVendorNumber);
  for (DevInfo& dev : records) {
    // A subscription handle still held by a rebuilt record is ended and zeroed before the record
    // is connected and listed. This runs between the two locked blocks, as ending it talks to the
    // camera.
    if (dev.OnvifAlarmHandle) {
      Vistel().UnSetCallBackAlarmInfo(dev.OnvifAlarmHandle);
      dev.OnvifAlarmHandle = 0;
    }
    ConnectNewRecord(dev, ConnectOptionsFor(dev), base.OnvifDev == 1 ? nullptr : kModifyLog);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    g_lstDevInfo.insert(insertAt, records.begin(), records.end());
    // Strategy members of the old records follow them to the new ones, so
    // a rebuilt device keeps recording under its strategies.
    for (size_t i = 0; i < removed.size() && i < records.size(); ++i)
      for (RecSchemeInfo* scheme : g_lstRecSchemeInfo)
        for (DevInfo& m : scheme->lstDevInfo)
          if (std::strcmp(m.DevId, removed[i].DevId) == 0 && std::strcmp(m.DevName, removed[i].DevName) == 0) {
            kavo::CopyField(m.DevId, records[i].DevId);
            kavo::CopyField(m.DevName, records[i].DevName);
            kavo::CopyField(m.IPAddr, records[i].IPAddr);
            // The event pointers move along with the names, so the member no longer refers to
            // those of the old record.
            m.pRtspEvent1 = records[i].pRtspEvent1;
            m.pRtspEvent2 = records[i].pRtspEvent2;
          }
    WriteStrategies("a change of a device");
  }
  // With a single record the page follows it at once; with several, m_DevInfo is left as it was.
  if (records.size() == 1) m_DevInfo = records.front();
  if (base.OnvifDev == 1) {
    // A camera that moved is looked up at its new address first.
    if (records.front().OnvifSerAddr[0]) AddOnvifDev(&records.front());
    else StartOnvifAddrThread(&records.front());
  }
  RefreshTree();
  SaveDevInfo();
  ShowMsg(614);
  DevicesHost().NotifyUpdateDeviceList();
  // Re-opening the queued windows is left to a timer set to 4000 milliseconds, and no timer is set
  // when nothing was being watched in a window.
  if (!m_lstReWatch.empty()) SetTimer(kReWatchTimer, 4000);
}
