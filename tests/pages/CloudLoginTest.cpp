// The cloud login: how a login reply becomes device records, and the login
// box end to end against the simulated platform on loopback.
#include <gtest/gtest.h>

#include <QTest>

#include <QComboBox>
#include <QLineEdit>

#include <cstring>
#include <memory>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/CloudLogin.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/SecretMemory.h"
#include "core/Settings.h"
#include "sdk/cloud/CloudAccount.h"
#include "sdk/cloud/CloudSettings.h"
#include "sys/MsgTarget.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/cloudsim/CloudSim.h"
#include "ui/CResMsgDlg.h"

namespace {

// Wraps the fields of one device record. The tests join several of these to build a reply with
// several devices, so the order of the calls is the order of the records.
std::string Ls(const std::string& fields) { return "<ls>" + fields + "</ls>"; }
// Builds an accepted reply: err is 0, and ip is the address that
// LocalAddressSerialsPasswordsAndDroppedDevices repeats as a devip to reach the registered local
// address. Changing it here without changing it there breaks that test.
std::string Reply(const std::string& body) { return "<xml><err>0</err><ip>198.51.100.4</ip>" + body + "</xml>"; }

// Returns the first record whose name matches exactly, or null. The pointer leads into the list
// itself, so it holds only while that record stays in the list, and callers assert it before use.
const DevInfo* Find(const DevInfoList& list, const char* name) {
  for (const DevInfo& d : list)
    if (std::strcmp(d.DevName, name) == 0) return &d;
  return nullptr;
}

// Three records that unfold into seven devices: the camera, the recorder with its four channels,
// and the last device. The server and relay list stand before the first record and serve as
// defaults; only the recorder brings its own p2pserver. The login box tests use the same text as
// the account's device list.
const std::string kThreeDevices =
    "<p2pserver>p2p-a:7000</p2pserver><relaysvrlist>relay-1;relay-2</relaysvrlist>" +
    Ls("<DevID>1001</DevID><devsn>SN1</devsn><devname>Gate</devname><devtype>100</devtype>"
       "<devip>203.0.113.5</devip><devwebport>80</devwebport><devptzport>5000</devptzport>"
       "<devvideoport>554</devvideoport><devisonline>1</devisonline><devloginuser>admin</devloginuser>"
       "<devloginpass>secret</devloginpass>") +
    Ls("<DevID>1002</DevID><devsn>SN2</devsn><devname>Hall NVR</devname><devtype>200</devtype>"
       "<devip>203.0.113.6</devip><devptzport>6000</devptzport><devvideoport>8554</devvideoport>"
       "<devisonline>1</devisonline><devchannelcount>4</devchannelcount><devchannelstate>1010</devchannelstate>"
       "<p2pserver>p2p-b:7000</p2pserver>") +
    Ls("<DevID>1003</DevID><devsn>SN3</devsn><devname></devname><devtype>300</devtype><devip>203.0.113.7</devip>");

TEST(CloudLoginReplyTest, DevicesAndChannelsOfAnAcceptedReply) {
  CloudLoginReply r = ParseCloudLoginReply(Reply(kThreeDevices), "", "cloud.example");
  ASSERT_TRUE(r.hasRoot);
  EXPECT_EQ(r.err, 0);
  // 1 camera + 1 recorder + 4 channels from devchannelcount + 1 last device = 7.
  ASSERT_EQ(r.devices.size(), 7u);

  const DevInfo* cam = Find(r.devices, "Gate");
  ASSERT_TRUE(cam);
  EXPECT_STREQ(cam->DevId, "1001");
  EXPECT_EQ(cam->DevType, DEV_TYPE_IPC);
  EXPECT_STREQ(cam->IPAddr, "203.0.113.5");
  EXPECT_EQ(cam->PtzPort, 5000);
  EXPECT_EQ(cam->VideoPort, 554);
  EXPECT_EQ(cam->WebPort, 80);
  EXPECT_EQ(cam->Online, 1);
  EXPECT_STREQ(cam->LoginName, "admin");
  EXPECT_STREQ(cam->LoginPsw, "secret");
  EXPECT_EQ(cam->nPltDev, 1);
  // The record has no field for P2P, visit mode, resolution or group, so this and the following
  // checks pin the values the parser fills in by itself.
  EXPECT_EQ(cam->UseP2P, 1);
  EXPECT_EQ(cam->VisitMod, VISIT_P2P);
  EXPECT_EQ(cam->RtpOverRtsp, 1);
  EXPECT_STREQ(cam->Resolution, "cif");
  EXPECT_STREQ(cam->DefRes, "cif");
  EXPECT_STREQ(cam->GroupName, "Default");
  EXPECT_STREQ(cam->p2pSvr, "p2p-a:7000");
  EXPECT_STREQ(cam->p2pSvrList, "relay-1;relay-2");
  // The domain name is the device id, a dot and the third argument of ParseCloudLoginReply.
  EXPECT_STREQ(cam->DevDomainName, "1001.cloud.example");
  EXPECT_EQ(cam->CurNVRChannel, 0);

  const DevInfo* nvr = Find(r.devices, "Hall NVR");
  ASSERT_TRUE(nvr);
  EXPECT_EQ(nvr->DevType, DEV_TYPE_NVR);
  EXPECT_EQ(nvr->RtpOverRtsp, 2);
  // A recorder's ports move by one role compared with a camera's: devptzport 6000 becomes CfgPort,
  // devvideoport 8554 becomes PtzPort, and VideoPort is one below that, 8553.
  EXPECT_EQ(nvr->CfgPort, 6000) << "the control port of a recorder";
  EXPECT_EQ(nvr->PtzPort, 8554);
  EXPECT_EQ(nvr->VideoPort, 8553);
  EXPECT_STREQ(nvr->p2pSvr, "p2p-b:7000");
  // The expected states follow devchannelstate "1010": the character at position i - 1 belongs to
  // channel i, so channels 1 and 3 are online.
  const int online[] = {1, 0, 1, 0};
  for (int i = 1; i <= 4; ++i) {
    const DevInfo* ch = Find(r.devices, ("Channel-" + std::to_string(i)).c_str());
    ASSERT_TRUE(ch) << i;
    EXPECT_EQ(ch->CurNVRChannel, i);
    EXPECT_EQ(ch->Online, online[i - 1]) << "channel " << i;
    // Channels carry the id of their recorder, so the id alone does not tell them apart;
    // CurNVRChannel does, counting from 1, while the camera above has 0.
    EXPECT_STREQ(ch->DevId, "1002");
  }
  // The third record is found by position, which also pins that the recorder's channels are placed
  // before the device that follows it in the reply.
  const DevInfo& dvs = r.devices.back();
  EXPECT_STREQ(dvs.DevName, "1003") << "an empty name becomes the id";
  EXPECT_EQ(dvs.DevType, DEV_TYPE_DVS);
  EXPECT_STREQ(dvs.p2pSvr, "p2p-b:7000") << "a device's own server holds for the devices after it";
}

// The channel states say "111", but devisonline is 0 and wins: the recorder and its three
// channels, four entries in all, are offline.
TEST(CloudLoginReplyTest, OfflineRecorderHasEveryChannelOffline) {
  const std::string nvr = Ls(
      "<DevID>9</DevID><devtype>200</devtype><devip>1.2.3.4</devip><devisonline>0</devisonline>"
      "<devchannelcount>3</devchannelcount><devchannelstate>111</devchannelstate>");
  CloudLoginReply r = ParseCloudLoginReply(Reply(nvr), "", "d");
  ASSERT_EQ(r.devices.size(), 4u);
  for (const DevInfo& d : r.devices) EXPECT_EQ(d.Online, 0) << d.DevName;
}

// Each case adds its fields to one otherwise minimal record, so a failing check points to a single
// rule. The trace below names the case, because the checks run inside lambdas shared by one loop.
TEST(CloudLoginReplyTest, FieldRules) {
  struct Case {
    const char* what;
    std::string fields;
    std::function<void(const DevInfoList&)> check;
  } cases[] = {
      {"type 100", "<devtype>100</devtype>", [](auto& l) { EXPECT_EQ(l.front().DevType, 1); }},
      {"type 201", "<devtype>201</devtype>",
       [](auto& l) {
         // Types 201 and 400 both become device type 4, and only HaldenNvr tells them apart. An
         // unknown type such as 777 falls back to 0, the same value that type 300 gets.
         EXPECT_EQ(l.front().DevType, 4);
         EXPECT_EQ(l.front().HaldenNvr, 1);
       }},
      {"type 300", "<devtype>300</devtype>", [](auto& l) { EXPECT_EQ(l.front().DevType, 0); }},
      {"type 400", "<devtype>400</devtype>",
       [](auto& l) {
         EXPECT_EQ(l.front().DevType, 4);
         EXPECT_EQ(l.front().HaldenNvr, 0);
       }},
      {"type 777", "<devtype>777</devtype>", [](auto& l) { EXPECT_EQ(l.front().DevType, 0); }},
      {"online count", "<devisonline>3</devisonline>", [](auto& l) { EXPECT_EQ(l.front().Online, 1); }},
      {"UTF-8 name", "<devname>\xE5\xA4\xA7\xE9\x97\xA8</devname>",  // 大门
       [](auto& l) { EXPECT_EQ(std::string(l.front().DevName), "\xB4\xF3\xC3\xC5"); }},
      {"long name cut on a character",
       "<devname>" + std::string("x") +
           [] {
             // Each character takes three bytes in UTF-8 but two in GBK, so the name converts to 1
             // + 200 * 2 = 401 bytes and has to be cut. One letter and 127 whole characters make 1
             // + 254 = 255.
             std::string s;
             for (int i = 0; i < 200; ++i) s += "\xE5\xA4\xA7";
             return s;
           }() +
           "</devname>",
       [](auto& l) {
         const std::string name = l.front().DevName;
         EXPECT_EQ(name.size(), 255u) << "one letter and 127 two-byte characters";
       }},
      {"negative channel count", "<devtype>200</devtype><devchannelcount>-5</devchannelcount>",
       [](auto& l) {
         // A negative count is taken as zero: only the recorder itself is listed and no channel is
         // made. The next case checks the other end, where a count of a million stops at
         // kMaxCloudNvrChannels.
         EXPECT_EQ(l.size(), 1u);
         EXPECT_EQ(l.front().NVRChannels, 0);
       }},
      {"huge channel count", "<devtype>200</devtype><devchannelcount>1000000</devchannelcount>",
       [](auto& l) { EXPECT_EQ(l.size(), 1u + kMaxCloudNvrChannels); }},
      {"channel state beyond 64 characters",
       "<devtype>200</devtype><devisonline>1</devisonline><devchannelcount>66</devchannelcount><devchannelstate>" +
           std::string(66, '1') + "</devchannelstate>",
       [](auto& l) {
         // Entry 0 is the recorder, so entry n is channel n. All 66 state characters are '1', yet
         // channel 64 is the last to take its state from them and channel 65 is offline.
         EXPECT_EQ(std::next(l.begin(), 64)->Online, 1);
         EXPECT_EQ(std::next(l.begin(), 65)->Online, 0);
       }},
      {"over-long texts stay in their fields",
       "<DevID>" + std::string(400, '7') + "</DevID><devsn>" + std::string(100, 'S') + "</devsn><devloginpass>" +
           std::string(100, 'p') + "</devloginpass>",
       [](auto& l) {
         // Each text is cut to fit its field, one place being left for the terminating zero. The
         // id fills 255 characters by itself, so the domain name built from it is also cut at 255
         // and has no room for the domain.
         EXPECT_EQ(std::strlen(l.front().DevId), 255u);
         EXPECT_EQ(std::strlen(l.front().DevSN), 31u);
         EXPECT_EQ(std::strlen(l.front().LoginPsw), 39u);
         EXPECT_EQ(std::strlen(l.front().DevDomainName), 255u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The id and address come first because a record without an address is dropped. The over-long
    // case therefore holds DevID twice, and its expected length of 255 shows that the later
    // element wins.
    CloudLoginReply r = ParseCloudLoginReply(Reply(Ls("<DevID>5</DevID><devip>1.2.3.4</devip>" + c.fields)), "", "d");
    ASSERT_FALSE(r.devices.empty());
    c.check(r.devices);
  }
}

TEST(CloudLoginReplyTest, LocalAddressSerialsPasswordsAndDroppedDevices) {
  // The first device has the same address as the reply's ip, so its escaped devreginfo supplies
  // the local address and ports in place of the outer ones. Reg info is XML inside XML, hence the
  // entities.
  const std::string body =
      Ls("<DevID>1</DevID><devsn>A</devsn><devtype>200</devtype><devip>198.51.100.4</devip>"
         "<devptzport>1</devptzport><devvideoport>2</devvideoport><devwebport>3</devwebport>"
         "<devreginfo>&lt;reg&gt;&lt;network&gt;&lt;ip&gt;192.168.1.20&lt;/ip&gt;&lt;web&gt;81&lt;/web&gt;"
         "&lt;ptz&gt;5050&lt;/ptz&gt;&lt;video&gt;9554&lt;/video&gt;&lt;ph&gt;x&lt;/ph&gt;&lt;/network&gt;"
         "&lt;/reg&gt;</devreginfo><devloginpass>admin</devloginpass>") +
      Ls("<DevID>2</DevID><devsn>A</devsn><devip>1.1.1.1</devip>") +  // serial taken: dropped
      Ls("<DevID>3</DevID><devip>1.1.1.2</devip>") + Ls("<DevID>4</DevID><devip>1.1.1.3</devip>") +  // no serials: kept
      Ls("<DevID>5</DevID><devsn>B</devsn>") +                                       // no address: dropped
      Ls("<DevID>6</DevID><devip>198.51.100.4</devip><devptzport>77</devptzport>");  // same address, no reg info
  // The non-empty second argument is what switches on digest storage for the passwords; the other
  // parser tests pass an empty one and get the text as sent.
  CloudLoginReply r = ParseCloudLoginReply(Reply(body), "VENDOR", "d");
  // Six records go in and ids 1, 3, 4 and 6 remain. A missing serial does not count as a
  // duplicate, so 3, 4 and 6 stay side by side.
  ASSERT_EQ(r.devices.size(), 4u);
  auto it = r.devices.begin();
  EXPECT_STREQ(it->DevId, "1");
  EXPECT_STREQ(it->IPAddr, "192.168.1.20");
  EXPECT_EQ(it->WebPort, 81);
  // The inner ports follow the recorder's rule too: ptz 5050 becomes CfgPort, video 9554 becomes
  // PtzPort, and VideoPort is 9554 - 1 = 9553.
  EXPECT_EQ(it->CfgPort, 5050);
  EXPECT_EQ(it->PtzPort, 9554);
  EXPECT_EQ(it->VideoPort, 9553);
  EXPECT_STREQ(it->LoginPsw, GetMd5String("admin").c_str()) << "a vendor build stores the digest";
  // The iterator moves on inside each check, so these lines depend on their order and on the size
  // asserted above.
  EXPECT_STREQ((++it)->DevId, "3");
  EXPECT_STREQ((++it)->DevId, "4");
  EXPECT_STREQ((++it)->DevId, "6");
  // Sharing the reply's address is not enough: without reg info the device keeps its outer address
  // and port.
  EXPECT_STREQ(it->IPAddr, "198.51.100.4");
  EXPECT_EQ(it->PtzPort, 77);
}

TEST(CloudLoginReplyTest, RefusedAndUnreadableReplies) {
  // hasRoot tells an unreadable text from a readable one, since err is 0 in both the unreadable
  // cases and the accepted one. A caller has to look at both.
  struct Case {
    const char* what;
    std::string text;
    bool hasRoot;
    int err;
  } cases[] = {
      {"refused", "<xml><err>5</err>" + Ls("<DevID>1</DevID><devip>1.1.1.1</devip>") + "</xml>", true, 5},
      {"root without err", "<xml>" + Ls("<DevID>1</DevID><devip>1.1.1.1</devip>") + "</xml>", true, 0},
      {"empty", "", false, 0},
      {"an HTML page", "<!DOCTYPE html>\n<p>Bad gateway", false, 0},
      {"plain text", "Service temporarily unavailable</xml>", false, 0},
      {"nested too deep",
       "<xml><err>0</err>" +
           [] {
             // The 100000 open elements would make a parser that recurses per level run out of
             // stack. The expected result is an ordinary unreadable reply, with no root and no
             // devices.
             std::string s;
             for (int i = 0; i < 100000; ++i) s += "<a>";
             return s;
           }() +
           "</xml>",
       false, 0},
  };
  for (const Case& c : cases) {
    CloudLoginReply r = ParseCloudLoginReply(c.text, "", "d");
    EXPECT_EQ(r.hasRoot, c.hasRoot) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // Devices are handed out only when a root was read and err is 0. The refused reply lists a
    // device as well, and it must not come through; a root without err counts as accepted.
    EXPECT_EQ(r.devices.size(), c.err == 0 && c.hasRoot ? 1u : 0u) << c.what;
  }
}

// The login box against cloudsim, with a local device list and a strategy
// file that names one local and one cloud device.
class CloudLoginBoxTest : public ::testing::Test {
 protected:
  static constexpr const char* kAccount = "ops";
  static constexpr const char* kPassword = "pa55";

  // Puts the globals that the box reads or writes into a known state, then starts the simulator
  // and builds the box last, so that it starts from these settings and files.
  void SetUp() override {
    CMsgTarget::SetManualTimers(true);
    // The cloud settings are global to the process, so they are kept here and put back in
    // TearDown.
    saved_ = GetCloudSettings();
    CloudSimConfig config;
    // The simulator is given the digest of the password, not its text. The second account's digest
    // is a plain run of 'D', which no test has to derive from a password.
    config.accounts.push_back({kAccount, GetMd5String(kPassword), kThreeDevices});
    config.accounts.push_back({"typed", std::string(32, 'D'), Ls("<DevID>8</DevID><devip>1.1.1.1</devip>")});
    sim_ = std::make_unique<CCloudSim>(config);
    std::string error;
    ASSERT_TRUE(sim_->Start(0, &error)) << error;
    CloudSettings s;
    // Start was given port 0, so the port in use is read back from the simulator, and only after
    // it has started. Logins and usage reports go to the same one.
    s.port = s.reportPort = sim_->Port();
    // The short timeout keeps the Silent fault from holding up the tests; Press itself waits up to
    // 20 seconds.
    s.timeoutMs = 500;
    SetCloudSettings(s);

    g_lstLoginInfo.clear();
    g_lstDevInfo.clear();
    DevInfo local = MakeZeroDevInfo();
    kavo::CopyField(local.DevName, "Local cam");
    kavo::CopyField(local.DevId, "local-1");
    g_lstDevInfo.push_back(local);
    g_nLoginType = 1;
    g_nLanguage = 0;
    g_nAutoLogin = 0;
    g_bAutoRun = 0;
    // An accepted login sets these seven rights. Starting from 0 lets the tests tell a granted
    // right from one left over by an earlier test.
    for (int* right : {&g_nRightSurPTZ, &g_nRightAlarm, &g_nRightRecord, &g_nRightPTZ, &g_nRightUserManager,
                       &g_nRightHighLeve, &g_nRightTVWall})
      *right = 0;
    g_szCurUserName[0] = '\0';
    CreateDirectoryTree(GetAppPath() + "Config");
    // The strategy names cloud device 1001 and the local device. After a cloud login only the
    // first is in the device list, which shows whether the strategies were read again.
    kavo::test::WriteFile(
        GetAppPath() + "Config/RecInfo.xml",
        "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo><RecScheme><SchemeName>Night</SchemeName>"
        "<OnOff>1</OnOff><Dev><DevName DevId=\"1001\">Gate</DevName>"
        "<DevName DevId=\"local-1\">Local cam</DevName></Dev></RecScheme></RecInfo>");
    box_ = std::make_unique<CLoginDlg>(nullptr, FALSE, FALSE);
    box_->OnInitDialog();
  }
  // The box goes first, while the simulator and the settings it works with are still there.
  void TearDown() override {
    box_.reset();
    sim_->Stop();
    SetCloudSettings(saved_);
    // The list holds bare pointers, so clearing it alone would leak the strategies read during the
    // test.
    for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
    g_lstRecSchemeInfo.clear();
    g_lstDevInfo.clear();
    g_nLoginType = 0;
    CMsgTarget::SetManualTimers(false);
  }
  // Fills in the box, presses login and waits for the exchange to end, so callers can check
  // results straight away. A failed assertion here leaves only this helper; the test goes on.
  void Press(const std::string& account, const std::string& password, const std::string& server = "127.0.0.1") {
    box_->m_cmbAccount->setEditText(QString::fromStdString(account));
    box_->m_edtPassword->setText(QString::fromStdString(password));
    box_->m_edtCloudServer->setText(QString::fromStdString(server));
    box_->OnBnClickedBtnLogin();
    // The exchange runs off the box; its outcome shows once the platform answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box_->CloudLoginInFlight(); }, 20000));
  }
  bool LocalListIntact() const {
    return g_lstDevInfo.size() == 1 && std::strcmp(g_lstDevInfo.front().DevName, "Local cam") == 0;
  }
  // Gives an empty string while the message box is hidden, so a text left in a hidden box does not
  // pass for a shown one.
  QString Message() const { return box_->m_pResMsgDlg->isVisible() ? box_->m_pResMsgDlg->Text() : QString(); }

  CloudSettings saved_;
  std::unique_ptr<CCloudSim> sim_;
  std::unique_ptr<CLoginDlg> box_;
};

TEST_F(CloudLoginBoxTest, AcceptedLoginReplacesDevicesAndStartsTheMainWindowInCloudMode) {
  Press(kAccount, kPassword);
  EXPECT_EQ(box_->result(), CLoginDlg::IDOK);
  // The platform's seven devices replace the local list rather than joining it; otherwise there
  // would be eight.
  ASSERT_EQ(g_lstDevInfo.size(), 7u);
  EXPECT_FALSE(Find(g_lstDevInfo, "Local cam"));
  EXPECT_STREQ(g_szCurUserName, kAccount);
  EXPECT_EQ(std::string(g_szCurUserPwd), GetMd5String(kPassword));
  EXPECT_EQ(std::string(g_szCloudPassword), GetMd5String(kPassword));
  // The digest stands for the password: both copies kept for the run lie
  // where core dumps leave memory out.
  EXPECT_TRUE(kavo::IsSecretMemory(g_szCurUserPwd));
  EXPECT_TRUE(kavo::IsSecretMemory(g_szCloudPassword));
  EXPECT_STREQ(g_szLoginSvrAddr, "127.0.0.1");
  // Each right was set to 0 in SetUp, so seven granted rights add up to 7.
  EXPECT_EQ(g_nRightTVWall + g_nRightSurPTZ + g_nRightAlarm + g_nRightRecord + g_nRightPTZ + g_nRightUserManager +
                g_nRightHighLeve,
            7);
  ASSERT_EQ(g_lstLoginInfo.size(), 1u) << "the history is saved";
  EXPECT_STREQ(g_lstLoginInfo.front().SvrIp, "127.0.0.1");
  EXPECT_TRUE(kavo::IsSecretMemory(g_lstLoginInfo.front().Password)) << "with its saved digests";
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim_->CountRequests("/report/postphonepv.php") == 1; }, 5000))
      << "the client is counted off the box";

  // The strategies were read again against the platform's devices.
  ASSERT_EQ(g_lstRecSchemeInfo.size(), 1u);
  // The strategy file names two devices, but local-1 left the list with the login, so only 1001
  // remains in the strategy.
  ASSERT_EQ(g_lstRecSchemeInfo.front()->lstDevInfo.size(), 1u);
  EXPECT_STREQ(g_lstRecSchemeInfo.front()->lstDevInfo.front().DevId, "1001");

  // The window takes its size from these globals, so they are set before it is built.
  g_nScreenWidth = 1280;
  g_nScreenHeight = 1024;
  g_nMainWndHeight = 1024;
  auto main = std::make_unique<CLumoraDlg>();
  main->OnInitDialog();
  // After a cloud login the main window runs the UDP login timer and leaves the VSS login and
  // automatic adding timers off.
  EXPECT_TRUE(main->IsTimerActive(ID_TIMER_UDP_LOGIN));
  EXPECT_FALSE(main->IsTimerActive(ID_TIMER_VSS_LOGIN));
  EXPECT_FALSE(main->IsTimerActive(ID_TIMER_AUTOADD));
  app_test::CloseMainWindow(main);
}

TEST_F(CloudLoginBoxTest, RefusedLoginsKeepTheLocalDevices) {
  Press(kAccount, "wrong");
  EXPECT_EQ(Message(), QString::fromUtf8("密码不正确"));
  EXPECT_EQ(box_->result(), 0) << "the box stays open";
  EXPECT_TRUE(LocalListIntact());
  EXPECT_EQ(g_nRightSurPTZ, 0);

  // The account and password are right this time and the simulator refuses all the same; the user
  // sees the same message as for a wrong password.
  sim_->SetFault(CloudSimFault::RefuseLogin);
  Press(kAccount, kPassword);
  EXPECT_EQ(Message(), QString::fromUtf8("密码不正确"));
  EXPECT_TRUE(LocalListIntact());
  EXPECT_TRUE(g_lstLoginInfo.empty());
  // The count goes to the platform off the box.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim_->CountRequests("/report/postphonepv.php") == 2; }, 5000))
      << "counted whenever the platform answered";
}

TEST_F(CloudLoginBoxTest, GarbledAndFailedExchangesShowLoginFailed) {
  // Replies that cannot be used give the bare message, while a missing cookie and a silent
  // platform add an error code. Each round leaves the box open and the local devices in place, so
  // the next can follow directly.
  struct Case {
    CloudSimFault fault;
    const char* text;
  } cases[] = {
      {CloudSimFault::HtmlPage, "登录失败"},         {CloudSimFault::NotXml, "登录失败"},
      {CloudSimFault::Oversized, "登录失败"},        {CloudSimFault::CloseEarly, "登录失败"},
      {CloudSimFault::DeepNesting, "登录失败"},      {CloudSimFault::NoCookie, "登录失败,错误代码99"},
      {CloudSimFault::Silent, "登录失败,错误代码7"},
  };
  for (const Case& c : cases) {
    sim_->SetFault(c.fault);
    Press(kAccount, kPassword);
    EXPECT_EQ(Message(), QString::fromUtf8(c.text)) << static_cast<int>(c.fault);
    EXPECT_EQ(box_->result(), 0);
    EXPECT_TRUE(LocalListIntact()) << static_cast<int>(c.fault);
    EXPECT_EQ(g_nRightUserManager, 0);
  }
  // Without Chinese the code is not shown.
  g_nLanguage = 1;
  kavo::SelectLanguage(1);
  Press(kAccount, kPassword);
  EXPECT_EQ(Message(), "Login Failed");
  // SetUp resets g_nLanguage but not the string table, so the table is switched back here for the
  // tests that follow.
  kavo::SelectLanguage(0);
}

TEST_F(CloudLoginBoxTest, AddressAndDigestRules) {
  Press(kAccount, kPassword, "");
  EXPECT_EQ(Message(), QString::fromUtf8("请输入云平台的服务器地址！")) << "an empty address is said, not only focused";
  // The login stops before any exchange starts, so the simulator has seen nothing and Press
  // returns without waiting for an answer.
  EXPECT_EQ(sim_->Requests().size(), 0u);
  // Focus can only be checked on a visible box; for a hidden one the check passes.
  EXPECT_TRUE(box_->m_edtCloudServer->hasFocus() || !box_->isVisible());

  // An address of 260 or more characters is cut to 259 (and then cannot resolve).
  Press(kAccount, kPassword, std::string(300, 'a'));
  EXPECT_EQ(std::strlen(g_szLoginSvrAddr), 259u);
  EXPECT_EQ(Message(), QString::fromUtf8("登录失败,错误代码1"));

  // A typed 32-character password is taken as the digest itself.
  Press("typed", std::string(32, 'D'));
  EXPECT_EQ(box_->result(), CLoginDlg::IDOK);
  EXPECT_EQ(std::string(g_szCurUserPwd), std::string(32, 'D'));
  ASSERT_EQ(g_lstDevInfo.size(), 1u);
  EXPECT_STREQ(g_lstDevInfo.front().DevId, "8");
}

}  // namespace
