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

std::string Gbk(const std::string& utf8) {
  std::string out;
  if (!Utf8ToGbk(utf8, out)) return "<not GBK>";
  return out;
}

void ResetDataModel() {
  g_lstLoginInfo.clear();
  g_lstUserInfo.clear();
  g_lstUserGroupInfo.clear();
  g_lstRoleInfo.clear();
  g_lstDevInfo.clear();
  g_lstDevGroupInfo.clear();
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

std::string ConfigFile(const std::string& name) {
  std::filesystem::create_directories(HomeDir() + "Config");
  return HomeDir() + "Config/" + name;
}

UdpListener::UdpListener(int port) {
  m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int big = 8 << 20;
  setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(m_fd);
    m_fd = -1;
    return;
  }
  socklen_t len = sizeof addr;
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread(&UdpListener::Loop, this);
}

UdpListener::~UdpListener() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) close(m_fd);
}

void UdpListener::Loop() {
  char buf[65536];
  while (!m_stop) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    if (n < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_datagrams.emplace_back(buf, static_cast<size_t>(n));
  }
}

std::vector<std::string> UdpListener::WaitFor(size_t n) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    {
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
  CloseLog();
  std::string dir = MakeTempDir("test-log");
  path = dir + "clientlog.txt";
  SetLogViewer("127.0.0.1", sink.port());
  OpenLog(path.c_str());
}

LogCapture::~LogCapture() { CloseLog(); }

std::string LogCapture::Text() const { return ReadFile(path); }

}  // namespace kavo::test
