#pragma once
// Helpers of the device-management tests: GBK texts, a real DevInfo.xml
// fixture loaded through the program's loader, records made by hand, and a
// host that records what the device code asks of the rest of the program.
#include <QString>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/Records.h"
#include "devices/CTreeCtrl.h"
#include "devices/IDevicesHost.h"
#include "sys/MsgTarget.h"

namespace devices_test {

std::string Gbk(const std::string& utf8);
std::string Utf8(const std::string& gbk);

// Empties the lists the device code reads and puts the page switches back.
void ResetDeviceModel();

// The Done-when fixture as DevInfo.xml, GBK: groups "Default" and "一楼";
// an IPC "大门摄像机" (127.0.0.5), an NVR "录像机" with eight channels
// "Channel-1".."Channel-8" (127.0.0.9), a video server 127.0.0.7 with five
// stream records, an ONVIF camera "走廊" and a decoder "解码器".
std::string DevInfoFixture();
// Writes `xml` as Config/DevInfo.xml of the test's data folder and loads it.
void LoadDevInfoXml(const std::string& xml);

DevInfo MakeDev(const std::string& utf8Name, const char* devId, int type, const std::string& utf8Group = "Default");
DevInfo MakeChannel(const DevInfo& nvr, int channel, const std::string& name = "");
// A platform item of MAC "AA-BB" (texts as given, GBK).
_VSS_DEV_INFO MakeVssItem(int type, const char* ip, const char* name, int state, int parent = 0, int child = 0);

// The texts of a tree in pre-order, each indented by two spaces per level
// and followed by "#<image>", in UTF-8.
std::string Dump(CTreeCtrl& tree);
// The first item with this UTF-8 text (pre-order), or null.
HTREEITEM Find(CTreeCtrl& tree, const std::string& utf8Text);

// A main window stand-in that receives the device messages.
class MessageSink : public CMsgTarget {
 public:
  struct Msg {
    UINT msg;
    WPARAM wParam;
    std::string text;         // heap texts; the login of an ONVIF state ("user:password")
    DevAlarmMessage alarm{};  // WM_DEV_ALARM
    int state = 0;            // WM_ONVIF_DEVSTATE
    std::string addr;
  };
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  std::vector<Msg> Received(UINT msg) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<Msg> m_msgs;
};

// Records every host call as "Name(arg,...)"; answers can be scripted.
class RecordingHost : public IDevicesHost {
 public:
  std::vector<std::string> Calls() const;
  std::vector<std::string> CallsOf(const std::string& name) const;
  int Count(const std::string& name) const { return static_cast<int>(CallsOf(name).size()); }
  void Clear();

  CMsgTarget* target = nullptr;
  std::string mac = "00-11-22-33-44-55";
  std::map<std::string, int> results;  // by call name
  int mgrCount = 1;
  std::map<int, int> wndCount{{0, 16}};
  std::map<int, bool> talkRequested;
  std::vector<MapEntry> maps;
  std::vector<std::pair<std::string, std::string>> placed;
  std::string cloudReply;
  std::vector<_DEV_ALARM_INFO> alarms;  // the blocks DispatchAlarm was given

  CMsgTarget* MainTarget() override { return target; }
  std::string LocalMac() override { return mac; }
  void RefreshDevStatus() override { Add("RefreshDevStatus", {}); }
  void RefreshDevTree() override { Add("RefreshDevTree", {}); }
  void StartAutoAdd(UINT ms, bool withOnvif) override {
    Add("StartAutoAdd", {std::to_string(ms), withOnvif ? "onvif" : ""});
  }
  void DispatchAlarm(DevInfo* dev, _DEV_ALARM_INFO* info) override;
  void OnStopWatch(DevInfo* dev, BOOL refresh) override;
  void ShowDevGroupInfo(const DevGroupInfo* group) override;
  void ShowRecSchemeInfo(RecSchemeInfo* scheme) override;
  void OnDevTreeSelDev(DevInfo* dev) override;
  void OnDevTreeSelRemoteDev(_VSS_DEV_INFO* item) override;
  void OnDropDevOnVideoWnd(QWidget* target, DevInfo* dev) override;
  void OnDropDecoderOnTVWall(int x, int y, DevInfo* dev) override;
  void OnDropCameraOnTVWall(int x, int y, DevInfo* dev) override;
  void OnDropDevOnMap(int x, int y, DevInfo* dev) override;
  void OpenWatchInCurWnd(DevInfo* dev) override;
  int VideoMgrCount() override { return mgrCount; }
  int VideoMgrWndCount(int mgr) override { return wndCount[mgr]; }
  int SetMgrSpeakStatus(int mgr, const char* key, int value) override;
  bool MgrTalkActive(int mgr) override { return results.count("MgrTalkActive" + std::to_string(mgr)) != 0; }
  int AddWatch(int mgr, int wnd, DevInfo* dev) override;
  void ClearAllWatches(int mgr) override { Add("ClearAllWatches", {std::to_string(mgr)}); }
  int FindVideoWnd(int mgr, QWidget* w) override;
  void SelectAndClearWnd(int mgr, int wnd) override {
    Add("SelectAndClearWnd", {std::to_string(mgr), std::to_string(wnd)});
  }
  bool StopVssWatchOf(const _VSS_DEV_INFO& item) override;
  void SetVssToExtScreen(int value) override { Add("SetVssToExtScreen", {std::to_string(value)}); }
  void SetTalkButtonIdle() override { Add("SetTalkButtonIdle", {}); }
  bool TalkRequested(TalkWindow w) override { return talkRequested[w]; }
  void SetTalkWindowStatus(TalkWindow w, const char* key, int value) override;
  void ShowTalkWindowMessage(TalkWindow w, const QString& text) override;
  void ShowMgrMessage(int mgr, const QString& text) override;
  void MaintDeleteDevice(const char* address) override { Add("MaintDeleteDevice", {address}); }
  void MapDelDev(const char* name) override { Add("MapDelDev", {Utf8(name)}); }
  void TVWallRemoveCamera(const char* devId) override { Add("TVWallRemoveCamera", {devId}); }
  void DisplayVssInfo(const std::string& text) override { Add("DisplayVssInfo", {Utf8(text)}); }
  void SetSearchDevInfo(DevInfo* dev) override;
  bool RecSearchOnExtScreen() override { return results.count("RecSearchOnExtScreen") != 0; }
  bool ConfigOnExtScreen() override { return results.count("ConfigOnExtScreen") != 0; }
  std::vector<MapEntry> MapList() override { return maps; }
  std::vector<std::pair<std::string, std::string>> MapPlacedDevices() override { return placed; }
  std::string CurrentMap() override { return results.count("CurrentMap") ? "map" : ""; }
  void ShowMap(const std::string& name) override { Add("ShowMap", {Utf8(name)}); }
  void ReportDeviceState(const char* key, int channel, int state) override;
  void NotifyUpdateDeviceList() override { Add("NotifyUpdateDeviceList", {}); }
  void InviteDeviceVideo(intptr_t loginId, const char* key, int stream, int channel) override;
  int CloudGetDevInfo(const char* host, int port, const char* devId, const char* user, const char* password,
                      char* reply, unsigned* size) override;
  int CloudSetDevName(const char* devId, const char* utf8Name, const char* user, const char* password) override;
  // The device settings page's calls: the settings tests record them (PageHost).
  void SelectDevByName(const char*) override {}
  bool LoginThroughServer() override { return results.count("LoginThroughServer") != 0; }
  DevInfo* WndDevInfo(int) override { return nullptr; }
  int ReopenWatch(int, DevInfo*) override { return -1; }
  bool DefaultSchemeReady() override { return results.count("DefaultSchemeReady") != 0; }
  void AddDevToDefaultScheme(const DevInfo&) override {}
  void SelectDefaultScheme() override {}
  void MaintModifyDevName(const DevInfo&) override {}
  int TVWallRemoveDecoder(const DevInfo&, int) override { return 0; }
  void ShowPreviewPage() override {}
  intptr_t RelkLogin(const char*, int, const char*, const char*, int32_t* verdict) override {
    *verdict = -1;
    return 0;
  }
  int RelkInviteDeviceList(intptr_t) override { return 0; }
  void RelkLoginOut(intptr_t) override {}
  int CloudPostPhonePv() override { return -1; }

  void Add(const std::string& name, const std::vector<std::string>& args);
  int Result(const std::string& name, int fallback = 0) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// Stream sessions in tests: no players, fake recorders and MP4 writers.
void UseFakeSessionComponents();

// Installs a host for the life of the object.
class ScopedHost {
 public:
  explicit ScopedHost(IDevicesHost* host) { SetDevicesHost(host); }
  ~ScopedHost() { SetDevicesHost(nullptr); }
};

}  // namespace devices_test
