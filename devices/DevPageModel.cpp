/*
 * Holds the device settings page as plain data, the text, list, selection and enabled flag of each
 * control by id, and changes it as user actions and selected records require. The radio, type and
 * protocol handlers adjust fields; the show and display functions load a group, server or device;
 * ReadDevForm takes the result back out as GBK strings and indexes. Many functions first enable a
 * broad set of controls and then narrow it, so the order of calls inside them decides the final
 * state.
 */
#include "devices/DevPageModel.h"

#include <cstring>

#include "core/GlobalLists.h"
#include "core/StoredNames.h"
#include "sdk/findra/FactoryLogin.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

QStringList Strings(std::initializer_list<int> ids) {
  QStringList list;
  for (int id : ids) list << LoadString(id);
  return list;
}

// The order carries meaning: DisplayLocalDevInfo selects index 0 for a DefRes of "cif" and index 1
// for anything else.
QStringList SubMainStreams() { return Strings({594, 598}); }
QStringList DvsStreams() { return Strings({587, 588, 589, 590, 591, 592}); }
QStringList UdpTcp() { return {"UDP", "TCP"}; }
// TCP sits at index 2 here but at 1 in UdpTcp, so an index cannot be carried from one list to the
// other.
QStringList VekAccessModes() { return Strings({632, 633}) << "TCP"; }

// Refills the access modes for a protocol and selects `index`.
void FillAccessModes(DevPageModel& m, int protocol, int index) {
  m.Fill(IDC_COMBO_ACCESS, protocol == VISIT_VEK ? VekAccessModes() : UdpTcp(), index);
}

// Overwrites both login fields, so DisplayDevInfo writes a record's own login after the radio
// handler that calls this.
void FillFactoryLogin(DevPageModel& m) {
  findra::FactoryLogin login = findra::GetFactoryLogin();
  m[IDC_EDIT_LOGIN].text = kavo::FromGbk(login.user);
  m[IDC_EDIT_PASSWORD].text = kavo::FromGbk(login.password);
}

void CheckRadio(DevPageModel& m, int radio) {
  for (int id : {IDC_RADIO_LOCAL, IDC_RADIO_CLOUD, IDC_RADIO_ONVIF}) m[id].checked = id == radio;
}

std::string Gbk(const QString& text) { return kavo::ToGbk(text); }

}  // namespace

// Looks up with find, so asking for an unknown id gives empty text and adds no entry to m_ctrls.
QString DevPageModel::Text(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? QString() : it->second.text;
}

// An unknown id gives -1, the same as a list without a selection.
int DevPageModel::Index(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() ? -1 : it->second.index;
}

// The range check matters because indexes are also assigned directly, without regard to the list:
// index 2 on a two-item list gives an empty string.
QString DevPageModel::CurrentItem(int id) const {
  auto it = m_ctrls.find(id);
  if (it == m_ctrls.end() || it->second.index < 0 || it->second.index >= it->second.items.size()) return {};
  return it->second.items[it->second.index];
}

// Keys hold the stored value where the shown text may differ from it, as with group names. A list
// without a key for the selection falls back to the shown item in GBK.
std::string DevPageModel::CurrentKey(int id) const {
  auto it = m_ctrls.find(id);
  if (it == m_ctrls.end()) return {};
  const CtrlState& c = it->second;
  if (c.index >= 0 && c.index < static_cast<int>(c.keys.size())) return c.keys[size_t(c.index)];
  return Gbk(CurrentItem(id));
}

// A control that was never touched counts as enabled.
bool DevPageModel::Enabled(int id) const {
  auto it = m_ctrls.find(id);
  return it == m_ctrls.end() || it->second.enabled;
}

void DevPageModel::EnableAll(std::initializer_list<int> ids, bool on) {
  for (int id : ids) Enable(id, on);
}

// Drops the old keys, which would no longer line up with the new items. A caller that needs keys
// must therefore set them after Fill. An empty list forces the index to -1 whatever was passed.
void DevPageModel::Fill(int id, const QStringList& items, int index) {
  m_ctrls[id].items = items;
  m_ctrls[id].keys.clear();
  m_ctrls[id].index = items.isEmpty() ? -1 : index;
}

// Text that is not in the list leaves the selection as it was.
void DevPageModel::SelectExact(int id, const QString& text) {
  int i = m_ctrls[id].items.indexOf(text);
  if (i >= 0) m_ctrls[id].index = i;
}

// Takes the stored value, not the shown one. With keys, the last match wins if two are equal;
// without a match the selection stays.
void DevPageModel::SelectItemText(int id, const std::string& gbk) {
  const std::vector<std::string>& keys = m_ctrls[id].keys;
  if (keys.empty()) return SelectExact(id, kavo::FromGbk(gbk));
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == gbk) m_ctrls[id].index = static_cast<int>(i);
}

// Copies without checking: texts may be empty and indexes may be -1. The group comes from its key,
// so the form carries the stored group name and not the shown one.
DevForm ReadDevForm(const DevPageModel& m) {
  DevForm f;
  f.group = m.CurrentKey(IDC_COMBO_GROUP);
  f.name = Gbk(m.Text(IDC_EDIT_DEV_NAME));
  f.address = Gbk(m.Text(IDC_EDIT_DEV_IP));
  f.videoPort = Gbk(m.Text(IDC_EDIT_VIDEO_PORT));
  f.ptzPort = Gbk(m.Text(IDC_EDIT_PTZ_PORT));
  f.ptzAddr = Gbk(m.Text(IDC_EDIT_PTZ_ADDR));
  f.login = Gbk(m.Text(IDC_EDIT_LOGIN));
  f.password = Gbk(m.Text(IDC_EDIT_PASSWORD));
  f.typeIndex = m.Index(IDC_COMBO_DEV_TYPE);
  f.protocolIndex = m.Index(IDC_COMBO_PROTOCOL);
  f.streamIndex = m.Index(IDC_COMBO_STREAM);
  f.accessIndex = m.Index(IDC_COMBO_ACCESS);
  return f;
}

void FillGroupCombo(DevPageModel& m) {
  QStringList names;
  std::vector<std::string> keys;
  // Both lists grow together, so item i and key i belong to the same group.
  for (const DevGroupInfo& g : g_lstDevGroupInfo) {
    names << kavo::FromGbk(kavo::ShownDevGroupName(g.GroupName));
    keys.emplace_back(g.GroupName);
  }
  m.Fill(IDC_COMBO_GROUP, names, 0);
  m[IDC_COMBO_GROUP].keys = keys;
}

void InitDevPage(DevPageModel& m, bool loginServer, int loginType) {
  FillGroupCombo(m);
  // An entry's position is its type index: DisplayLocalDevInfo assigns DevType straight to this
  // combo's index, so reordering would show wrong types.
  m.Fill(IDC_COMBO_DEV_TYPE, QStringList{"DVS", "IPC", "Decoder", LoadString(1082), "NVR/DVR", "NVR-Vek"}, kTypeIpc);
  m.Fill(IDC_COMBO_STREAM, SubMainStreams(), 0);
  m.Enable(IDC_COMBO_STREAM, true);
  m.Fill(IDC_COMBO_ACCESS, UdpTcp(), 1);
  m[IDC_EDIT_VIDEO_PORT].text = "554";
  m[IDC_EDIT_PTZ_PORT].text = "8091";
  // Positions equal VisitMod values, which is why NAT can only be appended: it takes index 2 and
  // exists only with a login server.
  QStringList protocols{"RTSP", "Vek"};
  if (loginServer) protocols << "NAT";
  m.Fill(IDC_COMBO_PROTOCOL, protocols, 0);
  m.EnableAll({IDC_BTN_IPC_MODIFY, IDC_BTN_IPC_RESTORE, IDC_BTN_AUTO_GET, IDC_BTN_BATCH_MODIFY_IP}, false);
  // Comes after the general set-up so that a non-zero login type has the last word on these
  // buttons.
  if (loginType != 0)
    m.EnableAll({IDC_BTN_SEARCH, IDC_BTN_DEV_ADD, IDC_BTN_GROUP_ADD, IDC_BTN_GROUP_MODIFY, IDC_BTN_CLOUD_ADD,
                 IDC_BTN_ONE_KEY_ADD},
                false);
  m[IDC_RADIO_LOCAL].checked = true;
  m[IDC_RADIO_CLOUD].checked = false;
  m[IDC_CHECK_PRIVATE].checked = true;
  m[IDC_LABEL_DEV_IP].text = LoadString(572);
  m[IDC_LABEL_PTZ_PORT].text = LoadString(574);
}

// Enables the fields whatever the device type is, so DisplayLocalDevInfo calls it first and
// restricts them afterwards. The login fields keep what they held, including a factory login
// filled in by another source.
void OnRadioLocal(DevPageModel& m) {
  m.devSource = kSourceLocal;
  m.EnableAll({IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT, IDC_COMBO_GROUP, IDC_COMBO_ACCESS, IDC_COMBO_DEV_TYPE,
               IDC_COMBO_PROTOCOL, IDC_EDIT_PTZ_ADDR, IDC_EDIT_DEV_NAME, IDC_COMBO_STREAM},
              true);
  m[IDC_LABEL_DEV_IP].text = LoadString(572);
}

// The group combo is not in the list and keeps its state, so a group can still be chosen if it was
// enabled before.
void OnRadioCloud(DevPageModel& m) {
  m.devSource = kSourceCloud;
  m.EnableAll({IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT, IDC_COMBO_ACCESS, IDC_COMBO_DEV_TYPE, IDC_COMBO_PROTOCOL,
               IDC_EDIT_PTZ_ADDR, IDC_EDIT_DEV_NAME, IDC_COMBO_STREAM},
              false);
  m[IDC_LABEL_DEV_IP].text = LoadString(1430);
  FillFactoryLogin(m);
}

// Differs from the cloud source in that the device name stays editable.
void OnRadioOnvif(DevPageModel& m) {
  m.devSource = kSourceOnvif;
  m.Enable(IDC_EDIT_DEV_NAME, true);
  m.EnableAll({IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT, IDC_COMBO_ACCESS, IDC_COMBO_DEV_TYPE, IDC_COMBO_PROTOCOL,
               IDC_EDIT_PTZ_ADDR, IDC_COMBO_STREAM},
              false);
  m[IDC_LABEL_DEV_IP].text = LoadString(1430);
  FillFactoryLogin(m);
}

// Works from the `type` passed in and does not set the type combo itself. The stream list is
// emptied first; for kTypeVss it stays empty with index -1.
void OnDevTypeChanged(DevPageModel& m, int type) {
  m.Fill(IDC_COMBO_STREAM, {}, -1);
  m[IDC_LABEL_PTZ_PORT].text = LoadString(type == kTypeNvr || type == kTypeVekNvr ? 1445 : 574);
  if (type == kTypeVss) {
    m.EnableAll({IDC_COMBO_PROTOCOL, IDC_EDIT_PTZ_PORT, IDC_EDIT_PTZ_ADDR, IDC_COMBO_STREAM, IDC_COMBO_GROUP}, false);
    m.Enable(IDC_EDIT_VIDEO_PORT, true);
    m[IDC_EDIT_VIDEO_PORT].text = "8899";
    return;
  }
  // Undoes what an earlier type switched off, so each case below only has to disable its own
  // fields. Moving this after the switch would cancel those.
  m.EnableAll({IDC_COMBO_ACCESS, IDC_EDIT_PTZ_ADDR, IDC_COMBO_PROTOCOL, IDC_EDIT_PTZ_PORT, IDC_COMBO_STREAM,
               IDC_COMBO_GROUP},
              true);
  m[IDC_EDIT_VIDEO_PORT].text = "554";
  m[IDC_EDIT_PTZ_PORT].text = "8091";
  m.EnableAll({IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT}, true);
  switch (type) {
    case kTypeDvs:
      m.Fill(IDC_COMBO_STREAM, DvsStreams(), 0);
      m.Enable(IDC_COMBO_STREAM, false);
      break;
    case kTypeIpc: m.Fill(IDC_COMBO_STREAM, SubMainStreams(), 1); break;
    case kTypeDecoder:
      m.Fill(IDC_COMBO_STREAM, SubMainStreams(), 1);
      m.Enable(IDC_COMBO_STREAM, false);
      m[IDC_EDIT_VIDEO_PORT].text.clear();
      m.Enable(IDC_EDIT_VIDEO_PORT, false);
      break;
    case kTypeNvr:
    case kTypeVekNvr:
      m.Fill(IDC_COMBO_STREAM, SubMainStreams(), 1);
      // Setting the index does not run OnProtocolChanged, so the access modes are refilled here by
      // hand; index 2 is TCP in the Vek list.
      m[IDC_COMBO_PROTOCOL].index = VISIT_VEK;
      m.Enable(IDC_COMBO_PROTOCOL, false);
      FillAccessModes(m, VISIT_VEK, 2);
      m.Enable(IDC_COMBO_ACCESS, false);
      m[IDC_EDIT_VIDEO_PORT].text = m.devSource == kSourceLocal ? "555" : "556";
      m[IDC_EDIT_PTZ_PORT].text = "556";
      break;
    default: break;
  }
}

// Keeps TCP selected across lists of different length: TCP at index 1 under RTSP becomes index 2
// under Vek, and 1 again on the way back. Any other mode falls to index 0. The old choice must be
// read before the refill replaces the list.
void OnProtocolChanged(DevPageModel& m) {
  const bool wasTcp = m.CurrentItem(IDC_COMBO_ACCESS) == "TCP";
  const int protocol = m.Index(IDC_COMBO_PROTOCOL);
  if (protocol == VISIT_VEK) FillAccessModes(m, VISIT_VEK, wasTcp ? 2 : 0);
  else FillAccessModes(m, protocol, wasTcp ? 1 : 0);
}

// Enables first, then takes fields away for a non-zero login type and for an ONVIF device in
// `shown`, so the restrictions win.
void ShowGroupInfo(DevPageModel& m, const DevGroupInfo& group, int loginType, const DevInfo& shown) {
  m.EnableAll({IDC_EDIT_DEV_IP, IDC_EDIT_VIDEO_PORT, IDC_EDIT_LOGIN, IDC_EDIT_PASSWORD, IDC_COMBO_DEV_TYPE,
               IDC_COMBO_GROUP},
              true);
  m[IDC_EDIT_GROUP_NAME].text = kavo::FromGbk(kavo::ShownDevGroupName(group.GroupName));
  m.SelectItemText(IDC_COMBO_GROUP, group.GroupName);
  // A group of nType 1 cannot be deleted from the page.
  m.Enable(IDC_BTN_GROUP_DEL, group.nType != 1);
  m.Enable(IDC_BTN_GROUP_MODIFY, true);
  if (loginType != 0)
    m.EnableAll({IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT, IDC_EDIT_DEV_IP, IDC_COMBO_GROUP, IDC_COMBO_ACCESS,
                 IDC_COMBO_DEV_TYPE},
                false);
  if (shown.OnvifDev == 1) m.EnableAll({IDC_COMBO_DEV_TYPE, IDC_EDIT_VIDEO_PORT}, false);
}

// The PTZ port, PTZ address, stream and protocol are left as they are.
void ClearDevInfo(DevPageModel& m) {
  m.EnableAll({IDC_EDIT_DEV_IP, IDC_EDIT_VIDEO_PORT, IDC_EDIT_LOGIN, IDC_EDIT_PASSWORD, IDC_COMBO_DEV_TYPE}, true);
  m.Enable(IDC_COMBO_GROUP, false);
  for (int id : {IDC_EDIT_DEV_NAME, IDC_EDIT_DEV_IP, IDC_EDIT_VIDEO_PORT, IDC_EDIT_LOGIN, IDC_EDIT_PASSWORD})
    m[id].text.clear();
}

// The first node with this name fills the fields and locks them. Without a match only the type and
// the disabled controls above the loop change, and the old texts remain.
void DisplayVssInfo(DevPageModel& m, const std::string& serverName) {
  m[IDC_COMBO_DEV_TYPE].index = kTypeVss;
  m.EnableAll({IDC_COMBO_PROTOCOL, IDC_EDIT_PTZ_PORT, IDC_EDIT_PTZ_ADDR, IDC_COMBO_STREAM, IDC_COMBO_GROUP}, false);
  for (const _VSS_NODE_INFO& node : g_lstVssNode) {
    if (serverName != node.DevName) continue;
    m[IDC_EDIT_DEV_NAME].text = kavo::FromGbk(node.DevName);
    m[IDC_EDIT_DEV_IP].text = kavo::FromGbk(node.IPAddr);
    m[IDC_EDIT_VIDEO_PORT].text = QString::number(node.nPort);
    m[IDC_EDIT_LOGIN].text = kavo::FromGbk(node.LoginName);
    m[IDC_EDIT_PASSWORD].text = kavo::FromGbk(node.Password);
    m.EnableAll({IDC_EDIT_DEV_IP, IDC_EDIT_VIDEO_PORT, IDC_EDIT_LOGIN, IDC_EDIT_PASSWORD, IDC_COMBO_DEV_TYPE}, false);
    return;
  }
}

namespace {

void DisplayLocalDevInfo(DevPageModel& m, const DevInfo& dev) {
  OnRadioLocal(m);
  CheckRadio(m, IDC_RADIO_LOCAL);
  m.Enable(IDC_BTN_DEV_MODIFY, true);
  m[IDC_COMBO_PROTOCOL].index = dev.VisitMod;
  const bool nat = dev.VisitMod == VISIT_STREAM_NAME;
  m[IDC_LABEL_DEV_IP].text = LoadString(nat ? 628 : 572);
  // A NAT record is reached by serial number, so the address field shows DevSN under a label of
  // its own.
  m[IDC_EDIT_DEV_IP].text = kavo::FromGbk(nat ? dev.DevSN : dev.IPAddr);
  // RtpOverRtsp is used directly as the index, so the list has to be the one that belongs to the
  // record's VisitMod.
  FillAccessModes(m, dev.VisitMod, dev.RtpOverRtsp);
  m.SelectItemText(IDC_COMBO_GROUP, dev.GroupName);
  m[IDC_EDIT_DEV_NAME].text = kavo::FromGbk(dev.DevName);
  m[IDC_EDIT_VIDEO_PORT].text = dev.VideoPort ? QString::number(dev.VideoPort) : "554";
  // An NVR shows CfgPort in the PTZ port field, and BuildRebuiltRecords stores the field back
  // there; 8091 appears instead when its PtzPort is 0.
  const bool nvr = dev.DevType == DEV_TYPE_NVR;
  // A camera's 0 is its own (no device-control port): shown as 8091 it
  // would be stored so by the next Modify.
  if (nvr) m[IDC_EDIT_PTZ_PORT].text = dev.PtzPort == 0 ? "8091" : QString::number(dev.CfgPort);
  else m[IDC_EDIT_PTZ_PORT].text = QString::number(dev.PtzPort);
  m[IDC_EDIT_PTZ_ADDR].text = QString::number(dev.PtzAddr);
  m[IDC_EDIT_LOGIN].text = kavo::FromGbk(dev.LoginName);
  m[IDC_EDIT_PASSWORD].text = kavo::FromGbk(dev.LoginPsw);
  m.Fill(IDC_COMBO_STREAM, {}, -1);
  // A Vek recorder has the same DevType as other NVRs, so VekNvr decides which of the two entries
  // is selected.
  m[IDC_COMBO_DEV_TYPE].index = nvr && dev.VekNvr == 1 ? kTypeVekNvr : dev.DevType;
  m.Enable(IDC_COMBO_PROTOCOL, !nvr);
  m[IDC_LABEL_PTZ_PORT].text = LoadString(nvr ? 1445 : 574);
  if (dev.DevType == DEV_TYPE_DVS) {
    m.Fill(IDC_COMBO_STREAM, DvsStreams(), 0);
    m.Enable(IDC_COMBO_STREAM, false);
    m.EnableAll({IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT}, true);
    return;
  }
  m.Fill(IDC_COMBO_STREAM, SubMainStreams(), std::strcmp(dev.DefRes, "cif") == 0 ? 0 : 1);
  m.Enable(IDC_COMBO_STREAM, true);
  if (dev.DevType == DEV_TYPE_DECODER || dev.DevType == 5) {
    // Replaces the "554" that was written above for a record with VideoPort 0.
    m[IDC_EDIT_VIDEO_PORT].text.clear();
    m.EnableAll({IDC_EDIT_VIDEO_PORT, IDC_COMBO_STREAM}, false);
  } else {
    m.EnableAll({IDC_COMBO_STREAM, IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT}, true);
  }
}

}  // namespace

// Platform records are tested before ONVIF ones, so a record with both marks is shown as a cloud
// device. Whatever passes both tests is shown as local.
void DisplayDevInfo(DevPageModel& m, const DevInfo* dev) {
  m.EnableAll({IDC_EDIT_DEV_IP, IDC_EDIT_VIDEO_PORT, IDC_EDIT_LOGIN, IDC_EDIT_PASSWORD, IDC_COMBO_PROTOCOL,
               IDC_EDIT_PTZ_ADDR, IDC_COMBO_DEV_TYPE, IDC_COMBO_GROUP},
              true);
  // No record gives the defaults for a new RTSP camera. The source radios, devSource and the
  // selected group are not reset.
  if (!dev) {
    m[IDC_EDIT_DEV_IP].text.clear();
    m[IDC_COMBO_PROTOCOL].index = 0;
    m.Fill(IDC_COMBO_ACCESS, UdpTcp(), 1);
    m[IDC_COMBO_DEV_TYPE].index = kTypeIpc;
    m[IDC_EDIT_VIDEO_PORT].text = "554";
    m[IDC_EDIT_PTZ_PORT].text = "8091";
    for (int id : {IDC_EDIT_DEV_NAME, IDC_EDIT_LOGIN, IDC_EDIT_PASSWORD}) m[id].text.clear();
    m.EnableAll({IDC_COMBO_STREAM, IDC_EDIT_VIDEO_PORT, IDC_EDIT_PTZ_PORT}, true);
    return;
  }
  if (dev->nPltDev != 0) {
    OnRadioCloud(m);
    CheckRadio(m, IDC_RADIO_CLOUD);
    m.Enable(IDC_BTN_DEV_MODIFY, true);
    // A platform device shows its domain name in the address field, not IPAddr.
    m[IDC_EDIT_DEV_IP].text = kavo::FromGbk(dev->DevDomainName);
    m[IDC_EDIT_LOGIN].text = kavo::FromGbk(dev->LoginName);
    m.SelectItemText(IDC_COMBO_GROUP, dev->GroupName);
    return;
  }
  if (dev->OnvifDev == 1) {
    OnRadioOnvif(m);
    CheckRadio(m, IDC_RADIO_ONVIF);
    m.EnableAll({IDC_COMBO_DEV_TYPE, IDC_EDIT_VIDEO_PORT}, false);
    m[IDC_EDIT_LOGIN].text = kavo::FromGbk(dev->LoginName);
    m[IDC_EDIT_PASSWORD].text = kavo::FromGbk(dev->LoginPsw);
    m[IDC_EDIT_DEV_NAME].text = kavo::FromGbk(dev->DevName);
    m[IDC_EDIT_DEV_IP].text = kavo::FromGbk(dev->IPAddr);
    m.SelectItemText(IDC_COMBO_GROUP, dev->GroupName);
    return;
  }
  DisplayLocalDevInfo(m, *dev);
}
