// The HTML configuration bridge over a fake document: the language query,
// device messages and what a page may not ask, and invitations that never
// carry a device password.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "settings/CSettingLongDlg.h"
#include "settings/HtmlConfigBridge.h"
#include "sys/TextCodec.h"

namespace {

// Stands in for the page: a test puts the inputs in elements, calls the bridge, and reads the
// results back from the same map. Script calls are only recorded, in the order they were made.
class FakeDocument : public IHtmlDocument {
 public:
  std::map<std::string, std::string> elements;
  std::vector<std::vector<std::string>> scriptCalls;  // name, then the arguments
  bool hasScript = true;

  // An id that was never set reads as an empty string, and find leaves the map unchanged where
  // operator[] would add an entry.
  std::string GetInnerText(const std::string& id) override {
    auto it = elements.find(id);
    return it == elements.end() ? std::string() : it->second;
  }
  void SetInnerText(const std::string& id, const std::string& text) override { elements[id] = text; }
  // With hasScript false the call fails and leaves no record, so scriptCalls holds only calls that
  // reported success.
  bool CallFunction(const std::string& name, const std::vector<std::string>& args) override {
    if (!hasScript) return false;
    std::vector<std::string> call{name};
    call.insert(call.end(), args.begin(), args.end());
    scriptCalls.push_back(call);
    return true;
  }
};

// Builds on a zeroed record, so fields not set here stay zero. Port and login name are the same
// for each device and reappear in the invitation text.
DevInfo Device(int id, const char* ip, const char* password) {
  DevInfo d = MakeZeroDevInfo();
  d.MirtelId = id;
  d.VideoPort = 8554;
  kavo::CopyField(d.IPAddr, ip);
  kavo::CopyField(d.LoginName, "viewer");
  kavo::CopyField(d.LoginPsw, password);
  return d;
}

class HtmlBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // Id 12 is listed twice with 13 between, so a search that stops at its first match, or takes
    // in a neighbour, shows up. Both passwords contain "secret", so one search finds either.
    g_lstDevInfo.clear();
    g_lstDevInfo.push_back(Device(12, "127.0.0.51", "first-secret"));
    g_lstDevInfo.push_back(Device(13, "127.0.0.52", "other-secret"));
    g_lstDevInfo.push_back(Device(12, "127.0.0.53", "second-secret"));
  }
  // The device list and the language are globals; resetting them keeps one test's values out of
  // the next.
  void TearDown() override {
    g_lstDevInfo.clear();
    g_nLanguage = 0;
  }
  void Message(const std::string& id, const std::string& type, const std::string& code, const std::string& status,
               const std::string& xml) {
    // The whole map is replaced, so nothing is left from an earlier message. The result starts as
    // "untouched", which tells a bridge that wrote nothing from one that wrote an empty text.
    doc.elements = {{"__DevId__", id},         {"__MsgType__", type}, {"__MsgCode__", code},
                    {"__MsgStatus__", status}, {"__MsgXml__", xml},   {"__ActionResult__", "untouched"}};
    bridge.OnDeviceMessage();
  }
  FakeDocument doc;
  FakeMirtelCtrl ctrl;
  // Declared after doc and ctrl, which it points to, so it is built after them and destroyed
  // before them.
  HtmlConfigBridge bridge{&doc, [this] { return static_cast<IMirtelCtrl*>(&ctrl); }};
};

}  // namespace

TEST_F(HtmlBridge, LanguageQueryOnlyWithItsExactParameters) {
  struct Case {
    int language;
    const char *id, *code, *status, *xml;
    const char* result;
    bool sent;  // went to the device as an ordinary command
  } cases[] = {
      {1, "0", "0", "0", "LanguageIsEnglish", "1", false},
      {0, "0", "0", "0", "LanguageIsEnglish", "0", false},
      {2, "0", "0", "0", "LanguageIsEnglish", "0", false},
      {1, "0", "0", "0", "SomethingElse", "", false},
      {1, "12", "0", "0", "LanguageIsEnglish", "0", true},
      // Any other value makes it a command; device 0 does not exist, so it is refused.
      {1, "0", "0", "1", "LanguageIsEnglish", "-1", false},
      {1, "0", "1", "0", "LanguageIsEnglish", "-1", false},
  };
  for (const Case& c : cases) {
    g_nLanguage = c.language;
    // Clearing per case lets the count below speak for one message. In the case with id 12 the
    // language is 1, so its result 0 cannot be the language answer, which would be 1.
    ctrl.ClearCalls();
    Message(c.id, "GET_CONFIG", c.code, c.status, c.xml);
    EXPECT_EQ(doc.elements["__ActionResult__"], c.result) << c.language << " " << c.id << c.code << c.status << c.xml;
    EXPECT_EQ(ctrl.CallsOf("SendSystemMsg").size(), c.sent ? 1u : 0u) << c.id << c.code << c.status;
  }
}

TEST_F(HtmlBridge, DeviceMessagesNeedNumbersAndAKnownDevice) {
  // The 7 comes back as text in the result element, which shows that the page sees the control's
  // own return value.
  ctrl.SetResult("SendSystemMsg", 7);
  Message("12", "SYSTEM_CONFIG_SET_MESSAGE", "2101", "ignored", "<REQUEST_PARAM A=\"1\" />");
  EXPECT_EQ(doc.elements["__ActionResult__"], "7");
  ASSERT_EQ(ctrl.CallsOf("SendSystemMsg").size(), 1u);
  EXPECT_EQ(ctrl.CallsOf("SendSystemMsg")[0],
            "SendSystemMsg(12,SYSTEM_CONFIG_SET_MESSAGE,2101,0,<REQUEST_PARAM A=\"1\" />)")
      << "flag 0, the status is not passed";

  Message("13", "STOP_STREAM", "9", "", "");
  // The control still answers 7 to SendSystemMsg, so the 0 shows that STOP_STREAM does not hand on
  // that value.
  EXPECT_EQ(doc.elements["__ActionResult__"], "0");

  ctrl.ClearCalls();
  // A lenient parser could read 12, a known device, from "12abc", " 12" and "0x0C". 99 is a proper
  // number without a device, and the last value does not fit in 32 bits.
  for (const char* id : {"12abc", "", " 12", "0x0C", "99", "1234567890123"}) {
    Message(id, "SYSTEM_CONTROL_MESSAGE", "1007", "0", "");
    EXPECT_EQ(doc.elements["__ActionResult__"], std::to_string(HtmlConfigBridge::kRefused)) << "id '" << id << "'";
  }
  Message("12", "SYSTEM_CONTROL_MESSAGE", "10o7", "0", "");
  EXPECT_EQ(doc.elements["__ActionResult__"], std::to_string(HtmlConfigBridge::kRefused))
      << "a code that is not a number";
  EXPECT_TRUE(ctrl.Calls().empty()) << "nothing refused reaches a device";

  // Without the process's device control nothing is sent.
  HtmlConfigBridge noControl(&doc, [] { return static_cast<IMirtelCtrl*>(nullptr); });
  // Set one by one because Message would call the fixture's bridge. The result element still holds
  // the refusal from above, so the 0 must be newly written.
  doc.elements["__DevId__"] = "12";
  doc.elements["__MsgCode__"] = "1007";
  doc.elements["__MsgType__"] = "SYSTEM_CONTROL_MESSAGE";
  noControl.OnDeviceMessage();
  EXPECT_EQ(doc.elements["__ActionResult__"], "0");
}

TEST_F(HtmlBridge, InvitationsOncePerRecordInOrderWithoutThePassword) {
  doc.elements = {{"__InviteVideoId__", "12"},
                  {"__InviteStreamType__", "1"},
                  {"__InviteVideoPort__", "554"},
                  {"__InviteGroupType__", "0"}};
  // The page asks for port 554, yet the invitations carry 8554 from the record. The empty field
  // after the login name is where a password would stand.
  bridge.OnStartPlay();
  EXPECT_EQ(doc.elements["__InviteVideoResult__"], "0");
  ASSERT_EQ(doc.scriptCalls.size(), 2u);
  EXPECT_EQ(doc.scriptCalls[0],
            (std::vector<std::string>{"OnInviteEvent", "81", "127.0.0.51\r\n8554\r\nviewer\r\n\r\n1"}));
  EXPECT_EQ(doc.scriptCalls[1],
            (std::vector<std::string>{"OnInviteEvent", "81", "127.0.0.53\r\n8554\r\nviewer\r\n\r\n1"}));
  for (const auto& call : doc.scriptCalls)
    for (const std::string& arg : call) EXPECT_EQ(arg.find("secret"), std::string::npos) << arg;

  doc.scriptCalls.clear();
  // Reading only the leading digits would give 12 and invite two devices.
  doc.elements["__InviteVideoId__"] = "12; alert(1)";
  bridge.OnStartPlay();
  EXPECT_TRUE(doc.scriptCalls.empty()) << "a non-numeric id names no device";
  EXPECT_EQ(doc.elements["__InviteVideoResult__"], "0");

  // The script is still available here, so the empty list comes from the event number alone.
  bridge.NotifyInviteEvent(80, "x");
  EXPECT_TRUE(doc.scriptCalls.empty()) << "only event 81 reaches script";
  doc.hasScript = false;
  EXPECT_FALSE(bridge.CallScript("OnInviteEvent", {"81", "x"}));
}

TEST_F(HtmlBridge, ThePageShipsNoDocumentSoTriggersDoNothing) {
  // Built without a document, so the two triggers below have nothing to read or write and must
  // simply return.
  CSettingLongDlg page(nullptr);
  EXPECT_TRUE(page.isHidden());
  page.Bridge()->OnDeviceMessage();
  page.Bridge()->OnStartPlay();
  EXPECT_FALSE(page.Bridge()->CallScript("OnInviteEvent", {"81", ""}));
  page.SetDocument(&doc);
  doc.elements = {{"__DevId__", "0"},
                  {"__MsgType__", "GET_CONFIG"},
                  {"__MsgCode__", "0"},
                  {"__MsgStatus__", "0"},
                  {"__MsgXml__", "LanguageIsEnglish"}};
  g_nLanguage = 1;
  page.Bridge()->OnDeviceMessage();
  EXPECT_EQ(doc.elements["__ActionResult__"], "1") << "a page written for the bridge would work";
}
