/*
 * Supplies hand-made configuration texts, a clean starting state and two observers for tests that
 * work on real files and sockets. A test calls FreshStart, writes a fixture through ConfigFile,
 * and lets the code under test fill the global lists that ResetDataModel emptied. LogCapture owns
 * a UdpListener and points the log at it, so log output can be checked both in the file and as
 * datagrams. The listener's own thread appends to a vector under a mutex, and readers get copies
 * of it. Lists, settings and log are process-wide, so tests sharing one process must run one after
 * another.
 */
#include "tests/corefiles/CoreFilesSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "sys/TextCodec.h"
#include "tests/support/TestSupport.h"

namespace kavo::test {

// A text without a GBK form yields a marker instead of an empty string, so a comparison against it
// fails visibly.
std::string Gbk(const std::string& utf8) {
  std::string out;
  if (!Utf8ToGbk(utf8, out)) return "<not GBK>";
  return out;
}

// A hand-made file as an older version wrote it: GBK names, plain
// passwords, an NVR with channels, nine alarm links.
std::string DevInfoFixture() {
  std::string links;
  // Type and time follow from the index so that swapped links show up: link 3 gets type 4 and time
  // 30, link 8 gets type 9 and time 80.
  for (int i = 0; i < 9; ++i) {
    links += "<AlarmLink" + std::to_string(i) + "><AlarmType>" + std::to_string(i + 1) +
             "</AlarmType><OnOff>1</OnOff><CauseType>3</CauseType><AlarmTime>" + std::to_string(10 * i) +
             "</AlarmTime><VoiceFilePath>/声音/报警" + std::to_string(i) + ".wav</VoiceFilePath></AlarmLink" +
             std::to_string(i) + ">";
  }
  std::string devs =
      "<Dev><DevType>1</DevType><DevSN>SN01</DevSN><DevId>127.0.0.5</DevId><DevName>大门摄像机</DevName>"
      "<GroupName>一楼</GroupName><LoginName>admin</LoginName><LoginPsw>门口密码1</LoginPsw>"
      "<IPAddr>127.0.0.5</IPAddr><Online>1</Online><PtzPort>5000</PtzPort>" +
      links +
      "</Dev>"
      "<Dev><DevType>4</DevType><DevId>127.0.0.9</DevId><DevName>录像机</DevName><LoginPsw>nvr-pass</LoginPsw>"
      "<NVRChannels>4</NVRChannels><CurNVRChannel>0</CurNVRChannel><Online>1</Online></Dev>";
  // The channel records repeat the recorder's DevId and carry CurNVRChannel 1 to 4, while the
  // recorder itself has 0. Together with the camera that makes six records.
  for (int ch = 1; ch <= 4; ++ch)
    devs += "<Dev><DevType>4</DevType><DevId>127.0.0.9</DevId><DevName>通道" + std::to_string(ch) +
            "</DevName><LoginPsw>nvr-pass</LoginPsw><NVRChannels>4</NVRChannels><CurNVRChannel>" + std::to_string(ch) +
            "</CurNVRChannel><Online>1</Online></Dev>";
  return Gbk("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + devs + "</DevList>" +
             "<GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group>"
             "<Group><GroupName nType=\"0\">一楼</GroupName></Group></GroupList>"
             "<AlarmAudio AudioInfo=\"1\" /></DevInfo>\n");
}

std::string UserInfoFixture() {
  return Gbk(
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<UserInfo>"
      "<DispInfoSetting><DispInfo>欢迎使用</DispInfo><Title>Kavo</Title><DefDisplayMode>16</DefDisplayMode>"
      "<SyncTime enable=\"1\" interval=\"120\" diff=\"5\" /></DispInfoSetting>"
      "<BufferCount>12</BufferCount><mlog>1</mlog>"
      "<LoginSetting><AutoLogin>0</AutoLogin></LoginSetting>"
      "<LoginList><Login><UserName>张三</UserName><Password>894152FFF4F97E8FB2B8F304C5C56EBB</Password>"
      "<SvrIp>127.0.0.1</SvrIp><SvrPort>8000</SvrPort><SaveFlg>1</SaveFlg><FullDisp>0</FullDisp></Login></LoginList>"
      "<UserList><User><UserName>admin</UserName><Password>21232F297A57A5A743894A0E4A801FC3</Password>"
      "<GroupName>default</GroupName><RoleName>default</RoleName></User>"
      "<User><UserName>张三</UserName><Password>894152FFF4F97E8FB2B8F304C5C56EBB</Password>"
      "<GroupName>值班</GroupName><RoleName>操作员</RoleName><Desc>夜班</Desc></User></UserList>"
      "<GroupList><Group><GroupName>值班</GroupName><RoleName>操作员</RoleName></Group></GroupList>"
      "<RoleList><Role><RoleName>操作员</RoleName><SurPTZ>1</SurPTZ><Record>0</Record><Alarm>1</Alarm>"
      "<PTZ>1</PTZ><UserManager>0</UserManager><HighLeve>0</HighLeve></Role></RoleList>"
      "</UserInfo>\n");
}

std::string RecInfoFixture() {
  return Gbk(
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo><RecScheme><SchemeName>白天录像</SchemeName>"
      "<StoragePath1>/录像/一</StoragePath1><SaveDate>30</SaveDate><OnOff>1</OnOff><ReccordType>1</ReccordType>"
      "<Dev><DevName DevId=\"127.0.0.5\">大门摄像机</DevName><DevName DevId=\"127.0.0.9\">通道2</DevName></Dev>"
      "<RecTimeList><RecTime><TimeDuration>1</TimeDuration><DayOfWeek>8</DayOfWeek><StartTime>08:00:00</StartTime>"
      "<EndTime>18:30:00</EndTime></RecTime><RecTime><TimeDuration>2</TimeDuration><DayOfWeek>1</DayOfWeek>"
      "<StartTime>20:00:00</StartTime><EndTime>23:59:59</EndTime></RecTime></RecTimeList></RecScheme></RecInfo>\n");
}

std::string RecoverFixture() {
  return Gbk(
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecoverInfo>"
      "<SurStauts UserName=\"张三\" DevId=\"127.0.0.5\" DevName=\"大门摄像机\" WndNo=\"1\" MonitorNum=\"0\" "
      "DispMode=\"4\" />"
      "<SurStauts UserName=\"admin\" DevId=\"127.0.0.9\" DevName=\"通道1\" WndNo=\"0\" MonitorNum=\"1\" DispMode=\"9\" "
      "/>"
      "</RecoverInfo>\n");
}

void ResetDataModel() {
  g_lstLoginInfo.clear();
  g_lstUserInfo.clear();
  g_lstUserGroupInfo.clear();
  g_lstRoleInfo.clear();
  g_lstDevInfo.clear();
  g_bDevListLoaded = 1;
  g_lstDevGroupInfo.clear();
  // This list holds owning raw pointers; clear() alone would drop them without freeing the
  // schemes.
  for (RecSchemeInfo* s : g_lstRecSchemeInfo) delete s;
  g_lstRecSchemeInfo.clear();
  g_lstRecoverInfo.clear();
  g_nAutoLogin = 0;
  g_nAutoSwitchStream = 1;
  g_nBufferCount = 10;
  g_nBufferTick = 300;
  g_nCapturePicFmt = 1;
  g_nDefDisplayMode = 9;
  g_nExitConfirm = 1;
  g_nFilterAlarm = 0;
  g_nFullDisp = 0;
  g_nKbConfigMode = 0;
  g_nMonitorMode = 1;
  g_nShowLastFrame = 0;
  g_nSyncTimeEnable = 0;
  g_nSyncTimeDiff = 10;
  g_nSyncTimeInterval = 60;
  g_nLogEnable = 0;
  g_nAlarmAudio = 0;
  g_strTitle = "Kavo";
  g_strVersion.clear();
  g_strDispInfo.clear();
  g_nLoginType = 0;
  g_szCurUserName[0] = '\0';
  g_nLanguage = 0;
  g_bAutoRun = FALSE;
  g_szVendorNumber[0] = '\0';
}

void FreshStart() {
  // The log is closed before its folder is removed. For remove_all a missing folder is not an
  // error, so the very first test passes here too.
  CloseLog();
  ResetDataModel();
  std::filesystem::remove_all(HomeDir() + "Config");
  std::filesystem::remove_all(HomeDir() + "Kavo-Log");
}

std::string ConfigFile(const std::string& name) {
  std::filesystem::create_directories(HomeDir() + "Config");
  return HomeDir() + "Config/" + name;
}

UdpListener::UdpListener(int port) {
  m_fd = BindLoopback(SOCK_DGRAM, &m_port, port);
  // Without a socket no thread is started and ok() stays false; the destructor then skips both the
  // join and the close.
  if (m_fd < 0) return;
  int big = 8 << 20;
  // Linux grants the forced size, 8 << 20 = 8388608 bytes, only to a privileged process. The
  // result is ignored, so otherwise the default buffer stays.
  setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  // Started last, because Loop reads m_fd without taking the lock.
  m_thread = std::thread(&UdpListener::Loop, this);
}

UdpListener::~UdpListener() {
  // The order matters: the flag ends Loop, the join waits for it, and only then is the descriptor
  // closed that Loop was polling.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) close(m_fd);
}

void UdpListener::Loop() {
  char buf[65536];
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    // The 20 ms timeout bounds how long a stop request goes unnoticed when no datagram arrives.
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    // Zero is not an error here: an empty datagram is recorded as an empty string.
    if (n < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_datagrams.emplace_back(buf, static_cast<size_t>(n));
  }
}

// After ten seconds this returns whatever has arrived, possibly fewer than n datagrams, so callers
// still have to check the size.
std::vector<std::string> UdpListener::WaitFor(size_t n) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    {
      // The lock lives in its own block so that it is released before the sleep and Loop can
      // append meanwhile.
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_datagrams.size() >= n) return m_datagrams;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Received();
}

std::vector<std::string> UdpListener::Received() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_datagrams;
}

LogCapture::LogCapture() {
  // Ends a log that may still be open from before. The sink member is already bound when this body
  // runs, so its port is known below.
  CloseLog();
  std::string dir = MakeTempDir("test-log");
  path = dir + "clientlog.txt";
  SetLogViewer("127.0.0.1", sink.port());
  OpenLog(path.c_str());
}

// The body runs before the members are destroyed, so the listener outlives the open log.
LogCapture::~LogCapture() { CloseLog(); }

std::string LogCapture::Text() const { return ReadFile(path); }

}  // namespace kavo::test
