// Adding (and re-adding, for a modify) a device through the cloud platform.
#include <cstring>
#include <vector>

#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "devices/CDevStatusEvents.h"
#include "devices/CSettingDevInfoDlg.h"
#include "devices/CloudDevReply.h"
#include "devices/DevRecordOps.h"
#include "devices/IDevicesHost.h"
#include "live/LiveControls.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/cloud/CloudSettings.h"
#include "sdk/pulvex/IPulvexCtrl.h"
#include "sys/DialogService.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

// Takes a cloud device from the page's fields to listed, saved records. AddCloudDev checks the
// fields, asks the host for the device's description and has the reply parsed into steps;
// CommitCloudSteps applies them in order and passes found devices to CommitCloudDevice, which
// connects and lists them. Add and modify share this path, told apart by modifyFlag. A result of 0
// is success, a negative one a refusal.
const char kCloudLog[] = "CSettingDevInfoDlg::AddCloudDev():Add a device channel";

void AskTitled(QWidget* parent, int stringId) {
  kavo::MsgBoxRequest box;
  box.parent = parent;
  box.caption = kavo::FromGbk(g_strTitle);
  box.text = LoadString(stringId);
  box.buttons = kavo::MsgBoxButtons::Ok;
  kavo::AskUser(box);
}

QString CloudErrorText(int err) {
  if (err == kCloudErrBadLogin) return LoadString(1444) + "," + LoadString(1505) + "!";
  return LoadString(1444);
}

bool IsDeviceIdListed(const std::string& id) {
  for (const DevInfo& dev : g_lstDevInfo)
    if (id == dev.DevId) return true;
  return false;
}

}  // namespace

// The first failed check ends the call: -1 to -5 are bad input, -6 a device already listed, -7 a
// request that brought no device.
int CSettingDevInfoDlg::AddCloudDev(int modifyFlag) {
  Pull();
  const std::string user = kavo::ToGbk(m_model.Text(1050).trimmed());
  const std::string password = kavo::ToGbk(m_model.Text(1052).trimmed());
  const std::string group = m_model.CurrentKey(IDC_COMBO_GROUP);
  const QString idTyped = m_model.Text(1049).trimmed();
  if (group.empty()) return -1;
  if (idTyped.isEmpty()) return SetFocusTo(1049), -2;
  if (user.empty()) return SetFocusTo(1050), -3;
  if (password.empty()) return SetFocusTo(1052), -4;
  const std::string idText = WithDefaultDomain(kavo::ToGbk(idTyped), CloudDeviceDomain());
  const size_t dot = idText.find('.');
  if (dot == 0) return SetFocusTo(1049), -4;
  // The first dot parts id from host: "cam7.a.b" gives "cam7" and "a.b". A dot must be there by
  // now, since npos + 1 wraps to 0 and would make the whole text the host.
  const std::string id = idText.substr(0, dot), host = idText.substr(dot + 1);
  if (host.empty()) return SetFocusTo(1049), -5;
  // A modify skips this check, as the device being replaced is still listed and would refuse
  // itself.
  if (!modifyFlag && IsDeviceIdListed(id)) return AskTitled(this, 1476), -6;

  // One byte more than the exchange may fill, so the reply is always terminated.
  std::vector<char> reply(kCloudReplyMax + 1, '\0');
  unsigned size = kCloudReplyMax;
  if (DevicesHost().CloudGetDevInfo(host.c_str(), GetCloudSettings().port, id.c_str(), user.c_str(), password.c_str(),
                                    reply.data(), &size) != 0) {
    ShowMsg(1444);
    return -7;
  }
  // The reported size is capped, so a number larger than the buffer can't make the string read
  // past its end.
  const std::string text(reply.data(), std::min<size_t>(size, kCloudReplyMax));
  const CloudAddInput input{idText, id, user, password, group};
  const std::vector<CloudReplyStep> steps = ParseCloudDevReply(text, input, modifyFlag ? id : std::string());
  return CommitCloudSteps(steps, modifyFlag, id);
}

// Applies the reply's steps in order. A modify removes the old records only
// once a replacement was built, so a failed re-add keeps the device.
int CSettingDevInfoDlg::CommitCloudSteps(const std::vector<CloudReplyStep>& steps, int modifyFlag,
                                         const std::string& devId) {
  bool anyDevice = false, shown = false, added = false, duplicate = false;
  for (const CloudReplyStep& step : steps) anyDevice = anyDevice || step.kind == CloudReplyStep::kDevice;
  // This must precede the first commit: it removes cloud records by id and would take the new ones
  // too. The 0 keeps it silent and leaves saving to the end of this method.
  if (modifyFlag && anyDevice) DelDevInfo(devId.c_str(), 0);
  for (const CloudReplyStep& step : steps) {
    if (step.kind == CloudReplyStep::kDevice) {
      CommitCloudDevice(step.records);
      added = true;
    } else if (step.kind == CloudReplyStep::kError) {
      m_nLastMessage = 1444;
      ShowText(CloudErrorText(step.err));
      shown = true;
    } else {
      AskTitled(this, 608);
      duplicate = true;
    }
  }
  if (!added) {
    if (modifyFlag && !shown && !duplicate) ShowMsg(1444);
    return duplicate ? -6 : -7;
  }
  // What was added is saved and shown even when a duplicate ended the walk.
  SaveDevInfo();
  DevicesHost().SelectDefaultScheme();
  DevicesHost().RefreshDevTree();
  // A device followed by a duplicate is kept, yet the result is -6 and no success text follows the
  // box already shown.
  if (duplicate) return -6;
  ShowMsg(modifyFlag == 1 ? 614 : 609);
  return 0;
}

void CSettingDevInfoDlg::CommitCloudDevice(const std::vector<DevInfo>& records) {
  DevConnectOptions streamsOnly;
  streamsOnly.login = false;
  DevInfo dev = records.front();
  ConnectNewRecord(dev, streamsOnly, kCloudLog);
  // The login stream's id must be in the record before it is appended, because a later delete ends
  // the stream by the id in the listed record.
  if ((dev.DevType == DEV_TYPE_IPC || (dev.DevType == DEV_TYPE_NVR && dev.CurNVRChannel == 0)) && g_pPulvexCtrl)
    dev.LoginStreamId = g_pPulvexCtrl->AddStream(CloudLoginStreamUrl(dev).c_str(), dev.LoginName, dev.LoginPsw,
                                                 dev.RtpOverRtsp);
  AppendDevRecord(dev);
  for (size_t i = 1; i < records.size(); ++i) {
    if (CDevStatusEvents::Instance().IsDevInfoExist(records[i])) continue;
    DevInfo channel = records[i];
    ConnectNewRecord(channel, streamsOnly, nullptr);
    AppendDevRecord(channel);
  }
  if (DevicesHost().DefaultSchemeReady()) DevicesHost().AddDevToDefaultScheme(dev);
}
