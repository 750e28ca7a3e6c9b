/*
 * Builds device data for tests and turns what the device code does into plain values that can be
 * compared. Device lists are filled by writing an XML text to disk and running the program's own
 * loader on it, or a test makes single records that belong to no list. The record texts are GBK,
 * so names are converted on the way in and back to UTF-8 in dumps and call logs. Global lists are
 * changed under g_csDevInfo, while the message sink and the recording host each guard their own
 * log with a mutex and hand out copies.
 */
#include "tests/devices/DevicesTestSupport.h"

#include <filesystem>

#include "core/DevInfoFile.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "core/WindowMessages.h"
#include "devices/DevTreeRules.h"
#include "devices/OnvifDevEntry.h"
#include "live/CRtspEvents.h"
#include "live/LiveMessages.h"
#include "sdk/corda/FakeCordaCtrl.h"
#include "sdk/quadro/FakeMP4Writer.h"
#include "sys/TextCodec.h"
#include "tests/support/TestSupport.h"

namespace devices_test {

std::string Gbk(const std::string& utf8) { return kavo::Utf8ToGbk(utf8); }
std::string Utf8(const std::string& gbk) { return kavo::GbkToUtf8(gbk); }

// Each recorder or MP4 request gets a newly allocated fake, so sessions share no state through
// them. The player factory answers null, and nothing here puts the earlier components back.
void UseFakeSessionComponents() {
  CRtspEvents::Components c;
  c.player = [](QWidget*) -> kavo::IFlowenCtrl* { return nullptr; };
  c.recorder = []() -> ICordaCtrl* { return new FakeCordaCtrl; };
  c.mp4 = []() -> IMP4Writer* { return new FakeMP4Writer; };
  CRtspEvents::SetComponents(c);
}

void ResetDeviceModel() {
  // Held across all the clearing, so a thread that takes the same lock never sees some lists
  // emptied and others still full.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  g_lstDevInfo.clear();
  g_lstDevGroupInfo.clear();
  // This list holds owning raw pointers, and clear() alone would leak the schemes. A scheme
  // pointer that a test kept is dangling after this.
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
  g_lstVssNode.clear();
  g_lstUserInfo.clear();
  g_lstUserGroupInfo.clear();
  g_lstRoleInfo.clear();
  g_nCurPage = 0;
  g_nCfgPage = -1;
  g_bDevTreeShowChannel = 0;
  g_nLoginType = 0;
}

namespace {

std::string Dev(const std::string& fields) { return "<Dev>" + fields + "</Dev>"; }

// The value goes in without XML escaping, so it must not contain characters such as & or <.
std::string Field(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

}  // namespace

// Joins seventeen Dev elements as UTF-8 and converts the whole text once at the end: one camera,
// the NVR with its eight channels, five streams, the ONVIF camera and the decoder.
std::string DevInfoFixture() {
  std::string devs;
  devs += Dev(Field("DevType", "1") + Field("DevId", "127.0.0.5") + Field("DevName", "大门摄像机") +
              Field("GroupName", "一楼") + Field("IPAddr", "127.0.0.5") + Field("LoginName", "admin") +
              Field("LoginPsw", "cam-pass") + Field("PtzPort", "5000") + Field("DefRes", "cif"));
  // The recorder itself is channel 0. Its channel records below repeat the same DevId and address,
  // so CurNVRChannel and the name are what tell the nine apart.
  devs += Dev(Field("DevType", "4") + Field("DevId", "127.0.0.9") + Field("DevName", "录像机") +
              Field("GroupName", "一楼") + Field("IPAddr", "127.0.0.9") + Field("LoginPsw", "nvr-pass") +
              Field("PtzPort", "5001") + Field("NVRChannels", "8") + Field("CurNVRChannel", "0"));
  for (int ch = 1; ch <= 8; ++ch)
    devs += Dev(Field("DevType", "4") + Field("DevId", "127.0.0.9") +
                Field("DevName", "Channel-" + std::to_string(ch)) + Field("GroupName", "一楼") +
                Field("IPAddr", "127.0.0.9") + Field("LoginPsw", "nvr-pass") + Field("PtzPort", "5001") +
                Field("NVRChannels", "8") + Field("CurNVRChannel", std::to_string(ch)));
  // These five share DevId, address and port, and differ only in DevName.
  for (int s = 1; s <= 5; ++s)
    devs += Dev(Field("DevType", "0") + Field("DevId", "127.0.0.7") +
                Field("DevName", "127.0.0.7-Stream" + std::to_string(s)) + Field("GroupName", "Default") +
                Field("IPAddr", "127.0.0.7") + Field("PtzPort", "5002"));
  devs += Dev(Field("DevType", "1") + Field("DevId", "127.0.0.11") + Field("DevName", "走廊") +
              Field("GroupName", "Default") + Field("IPAddr", "127.0.0.11") + Field("LoginName", "admin") +
              Field("LoginPsw", "admin") + Field("OnvifDev", "1") +
              Field("OnvifSerAddr", "http://127.0.0.11:8080/onvif/device_service"));
  devs += Dev(Field("DevType", "2") + Field("DevId", "127.0.0.13") + Field("DevName", "解码器") +
              Field("GroupName", "Default") + Field("IPAddr", "127.0.0.13") + Field("PtzPort", "5003"));
  // The conversion has to cover the finished text, because the header declares gb2312. The markup
  // is ASCII and keeps its bytes in GBK.
  return Gbk("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + devs + "</DevList>" +
             "<GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group>"
             "<Group><GroupName nType=\"0\">一楼</GroupName></Group></GroupList>"
             "<AlarmAudio AudioInfo=\"1\" /></DevInfo>\n");
}

void LoadDevInfoXml(const std::string& xml) {
  const std::string dir = kavo::test::HomeDir() + "Config/";
  std::filesystem::create_directories(dir);
  kavo::test::WriteFile(dir + "DevInfo.xml", xml);
  // LoadDevInfo takes no text, so the file must be in place before this call. The lock covers just
  // the step that touches the shared lists.
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  LoadDevInfo();
}

// devId serves as both the id and the IP address, and is copied unconverted. The record is
// returned by value and joins no global list until the test adds it.
DevInfo MakeDev(const std::string& utf8Name, const char* devId, int type, const std::string& utf8Group) {
  DevInfo d = MakeZeroDevInfo();
  kavo::CopyField(d.DevName, Gbk(utf8Name));
  kavo::CopyField(d.DevId, devId);
  kavo::CopyField(d.IPAddr, devId);
  kavo::CopyField(d.GroupName, Gbk(utf8Group));
  d.DevType = type;
  d.PtzPort = 8091;  // the device-control port devices have unless told otherwise
  return d;
}

// Starts from a full copy, so the channel keeps the recorder's DevId, address, port and group.
// With channel 3 and no name it is called "Channel-3", which needs no conversion because ASCII is
// the same in GBK.
DevInfo MakeChannel(const DevInfo& nvr, int channel, const std::string& name) {
  DevInfo d = nvr;
  d.CurNVRChannel = channel;
  kavo::CopyField(d.DevName, name.empty() ? "Channel-" + std::to_string(channel) : Gbk(name));
  return d;
}

_VSS_DEV_INFO MakeVssItem(int type, const char* ip, const char* name, int state, int parent, int child) {
  _VSS_DEV_INFO v{};
  v.item.nType = type;
  kavo::CopyField(v.item.szIP, ip);
  kavo::CopyField(v.item.szName, name);
  kavo::CopyField(v.item.szMac, "AA-BB");
  v.item.nState = state;
  v.item.nParentId = parent;
  v.item.nChildId = child;
  return v;
}

// Depth is the number of parents above an item: a root gets no indent, and its child "Cam" with
// image 2 becomes "  Cam#2". An empty tree gives an empty string.
std::string Dump(CTreeCtrl& tree) {
  std::string out;
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextItemPreOrder(i)) {
    int depth = 0;
    for (HTREEITEM p = tree.GetParentItem(i); p; p = tree.GetParentItem(p)) ++depth;
    out += std::string(depth * 2, ' ') + Utf8(tree.GetItemText(i)) + "#" + std::to_string(tree.GetItemImage(i)) + "\n";
  }
  return out;
}

HTREEITEM Find(CTreeCtrl& tree, const std::string& utf8Text) {
  const std::string gbk = Gbk(utf8Text);
  // The whole text must match, so a search for "Channel-1" does not stop at "Channel-10".
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextItemPreOrder(i))
    if (tree.GetItemText(i) == gbk) return i;
  return nullptr;
}

// Copies the interesting values out of the payload, so the stored record does not depend on lParam
// later. A message whose payload is missing is still recorded, with those fields empty. Decoding
// is done before the lock is taken.
LRESULT MessageSink::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Positional initialisation: the values follow the member order of Msg, so a member inserted
  // there must be matched here.
  Msg m{msg, wParam, {}, {}, 0, {}};
  if (msg == WM_NVR_CHANNEL_COUNT || msg == WM_AUX_RESPONSE_TEXT)
    if (auto* text = MsgPayload<LiveTextMsg>(lParam)) m.text = text->text;
  if (msg == WM_DEV_CONNECT_STATUS)
    if (auto* status = MsgPayload<DevConnectStatusMsg>(lParam)) m.text = status->DevId;
  if (msg == WM_DEV_ALARM)
    if (auto* alarm = MsgPayload<DevAlarmMessage>(lParam)) m.alarm = *alarm;
  if (msg == WM_ONVIF_DEVSTATE)
    if (auto* entry = MsgPayload<OnvifDevEntry>(lParam)) {
      m.state = entry->state;
      m.addr = entry->addr;
      // Without a user name the text stays empty, which lets a test tell a state with no login
      // from one with an empty password ("admin:").
      if (entry->user[0]) m.text = std::string(entry->user) + ":" + entry->password;
    }
  // Here lParam is the number itself, not a pointer to a payload.
  if (msg == WM_DEV_STATUS_RESPONSE) m.text = std::to_string(lParam);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_msgs.push_back(m);
  return 0;
}

// Returns copies in order of arrival; messages that come in later do not appear in the result.
std::vector<MessageSink::Msg> MessageSink::Received(UINT msg) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Msg> out;
  for (const Msg& m : m_msgs)
    if (m.msg == msg) out.push_back(m);
  return out;
}

void MessageSink::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_msgs.clear();
}

namespace {
std::string Name(const DevInfo* dev) { return dev ? Utf8(dev->DevName) : "null"; }
}  // namespace

// Produces lines such as "OnStopWatch(Cam,1)", or "RefreshDevTree()" without arguments. Arguments
// are not escaped, so a comma inside a name reads like a separator.
void RecordingHost::Add(const std::string& name, const std::vector<std::string>& args) {
  std::string line = name + "(";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + args[i];
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(line + ")");
}

int RecordingHost::Result(const std::string& name, int fallback) const {
  // Uses find rather than operator[], so asking for an unscripted name adds no entry; other
  // methods treat the mere presence of a key as an answer. The map is read without the mutex, so
  // script it before other threads call the host.
  auto it = results.find(name);
  return it == results.end() ? fallback : it->second;
}

std::vector<std::string> RecordingHost::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::vector<std::string> RecordingHost::CallsOf(const std::string& name) const {
  std::vector<std::string> out;
  // Calls() takes the mutex itself, and it is not recursive, so this method must not hold it.
  // Including "(" in the comparison keeps "OnDropDev" from matching "OnDropDevOnMap(...)".
  for (const std::string& c : Calls())
    if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
  return out;
}

// Empties the call log alone; the collected alarms and scripted results stay.
void RecordingHost::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

void RecordingHost::DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info) {
  // The block is copied, so a test can inspect it after the caller's is gone. A null block is
  // logged as type -1 and adds nothing to alarms.
  if (info) alarms.push_back(*info);
  Add("DispatchAlarm", {Name(dev), std::to_string(info ? info->nAlarmType : -1)});
}
void RecordingHost::OnStopWatch(DevInfo* dev, BOOL refresh) {
  Add("OnStopWatch", {Name(dev), std::to_string(refresh)});
}
void RecordingHost::ShowDevGroupInfo(const DevGroupInfo* group) {
  Add("ShowDevGroupInfo", {group ? Utf8(group->GroupName) : "null"});
}
void RecordingHost::ShowRecSchemeInfo(RecSchemeInfo* scheme) {
  Add("ShowRecSchemeInfo", {scheme ? Utf8(scheme->SchemeName) : "null"});
}
void RecordingHost::OnDevTreeSelDev(DevInfo* dev) { Add("OnDevTreeSelDev", {Name(dev)}); }
void RecordingHost::OnDevTreeSelRemoteDev(_VSS_DEV_INFO* item) {
  Add("OnDevTreeSelRemoteDev", {item ? Utf8(item->item.szName) : "null"});
}
void RecordingHost::OnDropDevOnVideoWnd(QWidget* target, DevInfo* dev) {
  // The widget is identified by its objectName, so a test has to set one to recognise the target.
  Add("OnDropDevOnVideoWnd", {target ? target->objectName().toStdString() : "null", Name(dev)});
}
void RecordingHost::OnDropDecoderOnTVWall(int x, int y, DevInfo* dev) {
  Add("OnDropDecoderOnTVWall", {std::to_string(x), std::to_string(y), Name(dev)});
}
void RecordingHost::OnDropCameraOnTVWall(int x, int y, DevInfo* dev) {
  Add("OnDropCameraOnTVWall", {std::to_string(x), std::to_string(y), Name(dev)});
}
void RecordingHost::OnDropDevOnMap(int x, int y, DevInfo* dev) {
  Add("OnDropDevOnMap", {std::to_string(x), std::to_string(y), Name(dev)});
}
void RecordingHost::OpenWatchInCurWnd(DevInfo* dev) {
  Add("OpenWatchInCurWnd", {Name(dev), std::to_string(dev ? dev->CurNVRChannel : -1), dev ? dev->Resolution : ""});
}
int RecordingHost::SetMgrSpeakStatus(int mgr, const char* key, int value) {
  Add("SetMgrSpeakStatus", {std::to_string(mgr), Utf8(key), std::to_string(value)});
  // The scripted key carries the manager number, as in "SetMgrSpeakStatus1", while the logged call
  // name does not. Unscripted managers answer -1.
  return Result("SetMgrSpeakStatus" + std::to_string(mgr), -1);
}
int RecordingHost::AddWatch(int mgr, int wnd, DevInfo* dev) {
  Add("AddWatch", {std::to_string(mgr), std::to_string(wnd), Name(dev)});
  // With the default 16 windows of manager 0, windows 0 to 15 succeed and 16 gives -100. A manager
  // without an entry counts as having zero windows.
  return wnd < wndCount[mgr] ? 0 : -100;
}
int RecordingHost::FindVideoWnd(int mgr, QWidget* w) {
  Add("FindVideoWnd", {std::to_string(mgr)});
  // A null widget gives -1 even if an answer is scripted.
  return w ? Result("FindVideoWnd" + std::to_string(mgr), -1) : -1;
}
bool RecordingHost::StopVssWatchOf(const _VSS_DEV_INFO& item) {
  Add("StopVssWatchOf", {Utf8(item.item.szName)});
  return true;
}
void RecordingHost::SetTalkWindowStatus(TalkWindow w, const char* key, int value) {
  Add("SetTalkWindowStatus", {std::to_string(w), Utf8(key), std::to_string(value)});
}
void RecordingHost::ShowTalkWindowMessage(TalkWindow w, const QString& text) {
  Add("ShowTalkWindowMessage", {std::to_string(w), text.toStdString()});
}
void RecordingHost::ShowMgrMessage(int mgr, const QString& text) {
  Add("ShowMgrMessage", {std::to_string(mgr), text.toStdString()});
}
void RecordingHost::SetSearchDevInfo(DevInfo* dev) { Add("SetSearchDevInfo", {Name(dev)}); }
void RecordingHost::ReportDeviceState(const char* key, int channel, int state) {
  Add("ReportDeviceState", {key, std::to_string(channel), std::to_string(state)});
}
void RecordingHost::InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) {
  Add("InviteDeviceVideo", {std::to_string(loginId), key, std::to_string(stream), std::to_string(channel)});
}
int RecordingHost::CloudGetDevInfo(const char* host, int port, const char* devId, const char* user,
                                   const char* password, char* reply, unsigned* size) {
  // Logged before *size is overwritten, so the line shows the capacity the caller offered.
  Add("CloudGetDevInfo", {host, std::to_string(port), devId, user, password, std::to_string(*size)});
  // On input *size is the buffer's capacity, on return the bytes copied. A 10-byte reply into a
  // 4-byte buffer is cut to 4, and no terminating zero is added.
  const size_t n = std::min<size_t>(cloudReply.size(), *size);
  std::copy(cloudReply.begin(), cloudReply.begin() + n, reply);
  *size = static_cast<unsigned>(n);
  return Result("CloudGetDevInfo", 0);
}
int RecordingHost::CloudSetDevName(const char* devId, const char* utf8Name, const char* user, const char* password) {
  // The name is already UTF-8 here, so it is logged without conversion.
  Add("CloudSetDevName", {devId, utf8Name, user, password});
  return Result("CloudSetDevName", 0);
}

}  // namespace devices_test
