#pragma once
// The real kavo program on a test desk, started as an operator starts it: a
// data folder of its own (apart from the program folder) with a saved
// administrator login that the "autologin" start uses, its log on, and the
// desk's display, bus and sound server. KAVO_PATH names the binary unless
// the test names another (an installed copy).
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/desk/Desk.h"

namespace kavo::desk {

class KavoOnDesk {
 public:
  struct Program {
    std::string path = KAVO_PATH;
    // Empty: a data folder of the test's own through KAVO_HOME, with a saved
    // login. Else the program starts for a user whose home is this folder
    // (with its trailing '/'), without KAVO_HOME or XDG_CONFIG_HOME, and
    // finds its data folder itself: Home() is then <userHome>.config/Kavo/,
    // left for the program to make.
    std::string userHome;
    // Tells the folders of programs that run at once apart.
    std::string name = "kavo-desk";
    // Empty: the program shares the test's network and KAVO_NET_SCOPE is
    // loopback. Else the named network namespace (one the test made, under
    // /run/netns) is the program's network, a LAN of the test's own, and
    // KAVO_NET_SCOPE is left unset.
    std::string netNamespace = {};
  };
  explicit KavoOnDesk(const Desk& desk, const std::string& name = "kavo-desk")
      : KavoOnDesk(desk, Program{KAVO_PATH, "", name}) {}
  KavoOnDesk(const Desk& desk, Program program);
  ~KavoOnDesk();
  KavoOnDesk(const KavoOnDesk&) = delete;
  KavoOnDesk& operator=(const KavoOnDesk&) = delete;

  // The data folder, with a trailing '/'.
  const std::string& Home() const { return m_home; }
  // Writes Config/<name> of the data folder (before Start).
  void WriteConfig(const std::string& name, const std::string& text) const;
  // The folder of the operator's own recordings, in the saved login (before Start).
  void SetRecordFolder(const std::string& folder) const;
  // The interface language ("English", "Simplified Chinese", ...), in the
  // data folder's settings store as kavoctl writes it.
  void SetLanguage(const std::string& language) const;
  // A value of the data folder's settings store, as kavoctl writes it
  // (key: the path below the machine hive, "Software\\Kavo\\Cloud").
  void SetSetting(const std::string& key, const std::string& name, const std::string& value) const;

  // The program's title (plain ASCII), in the saved settings (before Start):
  // the main window and the boxes carry it, the log folder is named after it.
  void SetTitle(const std::string& title);
  // Starts the program with these arguments ("autologin" by default).
  bool Start(const std::vector<std::string>& args = {"autologin"}, const std::vector<std::string>& env = {});
  // Waits until the main window is made and mapped; false after the limit.
  bool WaitForMainWindow(int seconds = 40);
  // The close the session's end gives (SIGTERM), then the wait for the
  // program's end: its exit code, 128 + the signal that ended it, or -1
  // when it still runs after the limit (it is then killed).
  int Stop(int seconds = 20);
  // True while the program runs; once it has ended, ExitCode says how.
  bool Alive();
  int ExitCode() const { return m_exit; }
  pid_t Pid() const { return m_pid; }

  std::string Log() const;
  // What the program printed on its standard error since its first start (the
  // libraries' warnings among it); it still reaches the test's own too.
  std::string Errors() const;
  size_t LogSize() const { return Log().size(); }
  // Waits for the text in the log after its first `from` bytes.
  bool WaitForLog(const std::string& text, int seconds, size_t from = 0) const;
  // The crash report the program writes beside itself when it crashes,
  // since this start; empty when there is none.
  std::string CrashReport() const;

  // Its name on the accessibility bus.
  static std::string App() { return "kavo"; }

 private:
  const Desk& m_desk;
  Program m_program;
  std::string m_home, m_runtime;
  std::string m_logFolder = "Kavo-Log/";
  pid_t m_pid = -1;
  int m_exit = -1;
  long long m_reportTimeAtStart = 0;
};

// The demo's cameras as a test makes them: one test RTSP server (GStreamer's
// RTSP server) serving every camera's /mpeg4 and /mpeg4cif, and, for each
// camera that has one, a simulated device control of its own.
struct DemoCamera {
  std::string name;
  std::string id;
  int controlPort = 0;  // 0: a plain RTSP camera, no device-control port
  // Where its stream is served: 0 and "" for the test RTSP server every
  // camera shares; else a server of its own (a hostile one).
  int rtspPort = 0;
  std::string host = {};
  bool rtpOverTcp = false;  // the stream's packets in its RTSP connection, not over UDP
};

// Config/DevInfo.xml listing the cameras in the group "Default", their
// streams at 127.0.0.1:rtspPort (or their own server) with the server's login.
std::string DevInfoFor(const std::vector<DemoCamera>& cameras, int rtspPort, const std::string& user,
                       const std::string& password);
// Config/RecInfo.xml as the record page saves it: one schedule strategy
// recording the cameras (each with its id) all day into AVI files of ten
// minutes under `storage`; withSound: the files keep the cameras' sound.
std::string AllDayStrategyFor(const std::vector<DemoCamera>& cameras, const std::string& storage,
                              bool withSound = false);
// The last file of a folder in name order (the newest recording); "" when none.
std::string LastFileIn(const std::string& folder);
// A file's size; 0 when it is not there.
uintmax_t SizeOf(const std::string& file);
// Config/Recover.xml that opens the cameras in the first windows of a
// four-window layout for user admin.
std::string RecoverFor(const std::vector<DemoCamera>& cameras);

}  // namespace kavo::desk
