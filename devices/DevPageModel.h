#pragma once
// The device settings page as data: every control the page's rules touch,
// by control id, with its text, items, selection, check and enabled state.
// The rules (source radios, device type, protocol, showing a group, device
// or relay server) work on this model; the page widget only copies it to
// its controls and reads the operator's input back.
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "core/Records.h"

struct CtrlState {
  QString text;
  QStringList items;  // combo boxes
  // The stored names behind the items, when what a combo shows is not
  // what the records hold (the default group); GBK.
  std::vector<std::string> keys;
  int index = -1;  // combo selection
  bool checked = false;
  bool enabled = true;
};

// Control ids of the page.
enum DevPageCtrl : int {
  IDC_EDIT_GROUP_NAME = 1099,
  IDC_BTN_GROUP_ADD = 1082,
  IDC_BTN_GROUP_DEL = 1081,
  IDC_BTN_GROUP_MODIFY = 1080,
  IDC_RADIO_LOCAL = 1397,
  IDC_RADIO_CLOUD = 1398,
  IDC_RADIO_ONVIF = 1399,
  IDC_COMBO_GROUP = 1114,
  IDC_EDIT_DEV_NAME = 1054,
  IDC_COMBO_DEV_TYPE = 1286,
  IDC_COMBO_PROTOCOL = 1116,
  IDC_COMBO_STREAM = 1115,
  IDC_COMBO_ACCESS = 1117,
  IDC_EDIT_DEV_IP = 1049,
  IDC_EDIT_VIDEO_PORT = 1051,
  IDC_EDIT_PTZ_PORT = 1053,
  IDC_EDIT_PTZ_ADDR = 1055,
  IDC_EDIT_LOGIN = 1050,
  IDC_EDIT_PASSWORD = 1052,
  IDC_BTN_DEV_ADD = 1121,
  IDC_BTN_DEV_DEL = 1119,
  IDC_BTN_DEV_MODIFY = 1120,
  IDC_BTN_CLOUD_ADD = 1380,
  IDC_LIST_SEARCH = 1124,
  IDC_IP_ADDR = 1141,
  IDC_IP_MASK = 1142,
  IDC_IP_GATEWAY = 1144,
  IDC_IP_DNS1 = 1143,
  IDC_IP_DNS2 = 1145,
  IDC_BTN_SEARCH = 1122,
  IDC_BTN_HIDDEN = 1470,
  IDC_BTN_BATCH_ADD = 1123,
  IDC_BTN_ONE_KEY_ADD = 1509,
  IDC_BTN_BATCH_MODIFY_IP = 1468,
  IDC_BTN_AUTO_GET = 1146,
  IDC_BTN_IPC_MODIFY = 1118,
  IDC_BTN_IPC_RESTORE = 1148,
  IDC_CHECK_ALL = 1299,
  IDC_CHECK_INVERT = 1300,
  IDC_CHECK_PRIVATE = 1507,
  IDC_CHECK_ONVIF = 1508,
  IDC_LABEL_DEV_IP = 1130,
  IDC_LABEL_PTZ_PORT = 1132,
  IDC_LABEL_COUNT = 1301,
};

// Device type combo indexes.
enum : int { kTypeDvs = 0, kTypeIpc = 1, kTypeDecoder = 2, kTypeVss = 3, kTypeNvr = 4, kTypeVekNvr = 5 };
// Device sources (m_nDevSource).
enum : int { kSourceLocal = 0, kSourceCloud = 1, kSourceOnvif = 2 };

class DevPageModel {
 public:
  CtrlState& operator[](int id) { return m_ctrls[id]; }
  const std::map<int, CtrlState>& Ctrls() const { return m_ctrls; }
  QString Text(int id) const;
  int Index(int id) const;
  QString CurrentItem(int id) const;
  // The stored name behind the selected item (its text when it has none), GBK.
  std::string CurrentKey(int id) const;
  bool Enabled(int id) const;
  void Enable(int id, bool on) { m_ctrls[id].enabled = on; }
  void EnableAll(std::initializer_list<int> ids, bool on);
  void Fill(int id, const QStringList& items, int index);
  // Selects the first item with exactly this text; unchanged when none.
  void SelectExact(int id, const QString& text);
  // Selects the item of this stored name (its text when the items have no keys).
  void SelectItemText(int id, const std::string& gbk);

  int devSource = kSourceLocal;

 private:
  std::map<int, CtrlState> m_ctrls;
};

// The device fields as the operator typed them, in the records' GBK text.
struct DevForm {
  std::string group, name, address, videoPort, ptzPort, ptzAddr, login, password;
  int typeIndex = kTypeIpc;
  int protocolIndex = 0;
  int streamIndex = 0;
  int accessIndex = 1;
};
DevForm ReadDevForm(const DevPageModel& m);

// OnInitDialog's combo, port, button and radio set-up.
void InitDevPage(DevPageModel& m, bool loginServer, int loginType);
void FillGroupCombo(DevPageModel& m);

// Source radios, device type and protocol changes.
void OnRadioLocal(DevPageModel& m);
void OnRadioCloud(DevPageModel& m);
void OnRadioOnvif(DevPageModel& m);
void OnDevTypeChanged(DevPageModel& m, int type);
void OnProtocolChanged(DevPageModel& m);

// What a click in the device tree shows. `shown` is the record shown last.
void ShowGroupInfo(DevPageModel& m, const DevGroupInfo& group, int loginType, const DevInfo& shown);
void ClearDevInfo(DevPageModel& m);
void DisplayVssInfo(DevPageModel& m, const std::string& serverName);
void DisplayDevInfo(DevPageModel& m, const DevInfo* dev);
