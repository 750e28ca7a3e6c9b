/*
 * Runs the program under test as a child process on a test desk and gives the tests hold of its
 * files, its log and its end. The constructor prepares a home and a runtime folder, the setters
 * write configuration into that home, Start forks and executes the program, and the wait methods
 * poll its log and windows. Alive is where a program that ended by itself is reaped, so Stop, the
 * destructor and the window wait go through it before they rely on the process id. The free
 * functions at the end build configuration texts from a camera list and look at files on disk.
 */
#include "tests/desk/KavoOnDesk.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/AppUtils.h"
#include "tests/support/TestSupport.h"

namespace kavo::desk {
namespace {

namespace fs = std::filesystem;

// The value goes in unescaped, so callers pass text that is already fit for XML.
std::string Field(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

// The crash report lies beside the program, named after it.
std::string ReportPath(const std::string& program) { return program + ".RPT"; }
// Replaces the extension of the file name: /opt/kavo.bin gives /opt/kavo.RPT. A dot in a folder
// name does not count: /opt/v1.2/kavo has its last dot before the last slash and gives
// /opt/v1.2/kavo.RPT.
std::string ReportPathByStem(const std::string& p) {
  const size_t slash = p.rfind('/');
  const size_t dot = p.rfind('.');
  return dot != std::string::npos && dot > slash ? p.substr(0, dot + 1) + "RPT" : ReportPath(p);
}

// In nanoseconds. A missing file counts as 0, so a report that first appears during a run is newer
// than the mark taken before it.
long long ModifiedAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

const char kErrorsFile[] = "stderr.txt";

// In the started child, before its exec: its standard error goes through a
// tee into `file` as well, so a test can read the libraries' warnings while
// sanitizer reports still reach the test's output.
void CopyStandardErrorTo(const std::string& file) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // The forked process becomes tee and the caller goes on to the exec, so the process id the test
  // holds is the program's own.
  if (fork() == 0) {
    dup2(fds[0], 0);
    // Must come while 2 is still the inherited standard error: tee's output then goes to the
    // test's error stream.
    dup2(2, 1);
    close(fds[0]);
    close(fds[1]);
    execlp("tee", "tee", "-a", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  dup2(fds[1], 2);
  // After this the program holds the pipe's writing end only as its standard error, so tee meets
  // the end of its input once that is closed.
  close(fds[0]);
  close(fds[1]);
}

}  // namespace

// With a userHome the program's existing configuration is used and nothing is written here;
// without one a fresh home is made. Paths are joined by plain appending, so userHome has to end in
// a slash.
KavoOnDesk::KavoOnDesk(const Desk& desk, Program program) : m_desk(desk), m_program(std::move(program)) {
  if (!m_program.userHome.empty()) {
    m_home = m_program.userHome + ".config/Kavo/";
  } else {
    m_home = kavo::test::MakeTempDir(m_program.name + "-home");
    fs::create_directories(m_home + "Config");
    // A password of its own (not the initial one, which a first login must change).
    WriteConfig("UserInfo.xml", kavo::test::SavedLoginUserInfo(GetMd5String("desk-2026")));
  }
  m_runtime = kavo::test::MakeTempDir(m_program.name + "-runtime");
  // The XDG rules want the runtime folder open to its owner alone.
  fs::permissions(m_runtime, fs::perms::owner_all);
}

KavoOnDesk::~KavoOnDesk() {
  if (Alive()) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

void KavoOnDesk::WriteConfig(const std::string& name, const std::string& text) const {
  kavo::test::WriteFile(m_home + "Config/" + name, text);
}

void KavoOnDesk::SetLanguage(const std::string& language) const {
  SetSetting("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavo", "Language", language);
}

// Writes the whole user file anew, so a title set earlier is lost: SetTitle belongs after this
// call.
void KavoOnDesk::SetRecordFolder(const std::string& folder) const {
  std::string text = kavo::test::SavedLoginUserInfo(GetMd5String("desk-2026"));
  const std::string after = "<LastUsingFlg>1</LastUsingFlg>";
  text.insert(text.find(after) + after.size(), "<SavePath>" + folder + "</SavePath>");
  WriteConfig("UserInfo.xml", text);
}

// The arguments stand in single quotes on a shell command line, so none may contain a single
// quote. The command's output and result are dropped.
void KavoOnDesk::SetSetting(const std::string& key, const std::string& name, const std::string& value) const {
  kavo::test::RunCommand("KAVO_HOME='" + m_home + "' '" + std::string(KAVOCTL_PATH) + "' reg set '" + key + "' '" +
                         name + "' '" + value + "' >/dev/null 2>&1");
}

bool KavoOnDesk::Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const std::string& program = m_program.path;
  // Taken before the fork, so a report left by an earlier run is not taken for this one's.
  m_reportTimeAtStart = std::max(ModifiedAt(ReportPath(program)), ModifiedAt(ReportPathByStem(program)));
  std::vector<std::string> all = m_desk.Environment();
  all.insert(all.end(), env.begin(), env.end());
  m_exit = -1;
  m_pid = fork();
  if (m_pid == 0) {
    // putenv keeps the pointer it is given, hence the copy. The caller's entries follow the desk's
    // and win over them; the forced setenv calls below win over both.
    for (const std::string& e : all) putenv(strdup(e.c_str()));
    if (m_program.userHome.empty()) {
      setenv("KAVO_HOME", m_home.c_str(), 1);
    } else {
      setenv("HOME", m_program.userHome.c_str(), 1);
      unsetenv("KAVO_HOME");
      unsetenv("XDG_CONFIG_HOME");
    }
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    setenv("KAVO_LOG_PORT", "0", 1);
    if (m_program.netNamespace.empty()) {
      setenv("KAVO_NET_SCOPE", "loopback", 1);
    } else {
      unsetenv("KAVO_NET_SCOPE");
      const int ns = open(("/run/netns/" + m_program.netNamespace).c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(126);  // never on the test's own network
      close(ns);
    }
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // A sanitizer build of the program reports memory faults; the libraries'
    // blocks still held at the end are no fault of a desk test's.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
    CopyStandardErrorTo(m_runtime + "/" + kErrorsFile);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed. Start has already returned true by then, and the failure
    // shows later as exit code 127.
    _exit(127);
  }
  return m_pid > 0;
}

// The limit applies to each of the two waits, so the call can take about twice the given seconds.
// The second wait ends early if the program does.
bool KavoOnDesk::WaitForMainWindow(int seconds) {
  if (!WaitForLog("CLumoraDlg::CreateActiveDlg():End create active dialog...", seconds)) return false;
  // Made is not yet mapped: the window manager has to take it first.
  for (int i = 0; i < seconds * 10 && Alive(); ++i) {
    for (const StackedWindow& w : m_desk.Stacking())
      if (w.viewable && w.width >= m_desk.Width() / 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool KavoOnDesk::Alive() {
  if (m_pid <= 0) return false;
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
  // A death by signal is told as 128 plus its number: SIGSEGV, 11, gives 139.
  m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The process can be reaped only once; later calls stop at the first line and m_exit keeps the
  // result.
  m_pid = -1;
  return false;
}

// Returns the exit code, also when the program had ended before the call. A program that outlasts
// the limit is killed and gives -1, as does one that was never started.
int KavoOnDesk::Stop(int seconds) {
  if (!Alive()) return m_exit;
  kill(m_pid, SIGTERM);
  for (int i = 0; i < seconds * 20; ++i) {
    if (!Alive()) return m_exit;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
  m_exit = -1;
  return -1;
}

void KavoOnDesk::SetTitle(const std::string& title) {
  const std::string path = m_home + "Config/UserInfo.xml";
  std::string users = kavo::test::ReadFile(path);
  const size_t begin = users.find("<Title>"), end = users.find("</Title>");
  if (begin == std::string::npos || end == std::string::npos) return;
  // The opening tag is 7 characters long: with begin 100 and end 111 the old title is the 4
  // characters from 107.
  users.replace(begin + 7, end - begin - 7, title);
  kavo::test::WriteFile(path, users);
  // The program keeps its log in a folder named after its title.
  m_logFolder = title;
  // A slash would split the folder name: the title Gate/1 gives Gate_1-Log/.
  for (char& c : m_logFolder)
    if (c == '/' || c == '\\') c = '_';
  m_logFolder += "-Log/";
}

std::string KavoOnDesk::Errors() const { return kavo::test::ReadFile(m_runtime + "/" + kErrorsFile); }

std::string KavoOnDesk::Log() const { return kavo::test::ReadFile(m_home + m_logFolder + "clientlog.txt"); }

// Looks only at the text from offset `from` on, so a caller can pass the log's earlier size to
// wait for a new line. With 0 seconds it does not look at all.
bool KavoOnDesk::WaitForLog(const std::string& text, int seconds, size_t from) const {
  for (int i = 0; i < seconds * 20; ++i) {
    const std::string log = Log();
    if (log.size() > from && log.find(text, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string KavoOnDesk::CrashReport() const {
  for (const std::string& path : {ReportPath(m_program.path), ReportPathByStem(m_program.path)})
    if (ModifiedAt(path) > m_reportTimeAtStart) return kavo::test::ReadFile(path);
  return {};
}

std::string DevInfoFor(const std::vector<DemoCamera>& cameras, int rtspPort, const std::string& user,
                       const std::string& password) {
  std::string devs;
  for (const DemoCamera& c : cameras)
    devs += "<Dev>" + Field("DevType", "1") + Field("DevId", c.id) + Field("DevName", c.name) +
            Field("GroupName", "Default") + Field("IPAddr", c.host.empty() ? "127.0.0.1" : c.host) +
            Field("LoginName", user) + Field("LoginPsw", password) + Field("VisitMod", "0") +
            Field("PtzPort", std::to_string(c.controlPort)) +
            Field("VideoPort", std::to_string(c.rtspPort ? c.rtspPort : rtspPort)) +
            Field("RtpOverRtsp", c.rtpOverTcp ? "1" : "0") + Field("Online", "0") + "</Dev>";
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevInfo><DevList>" + devs +
         "</DevList><GroupList><Group><GroupName nType=\"1\">Default</GroupName></Group></GroupList></DevInfo>\n";
}

// One scheme holds all the cameras, with a single time span from 00:00:00 to 23:59:59 and only the
// first storage path filled.
std::string AllDayStrategyFor(const std::vector<DemoCamera>& cameras, const std::string& storage, bool withSound) {
  std::string members;
  for (const DemoCamera& c : cameras) members += "<DevName DevId=\"" + c.id + "\">" + c.name + "</DevName>";
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecInfo><RecScheme>" + Field("SchemeName", "Entrance") +
         Field("StoragePath1", storage) + "<StoragePath2 /><StoragePath3 />" + Field("SaveDate", "0") +
         Field("StorageScheme", "1") + Field("StartType", "0") + Field("OnOff", "1") + Field("PreRecTime", "5") +
         Field("RecFileTime", "600") + Field("DetRecTime", "60") + Field("RecAudio", withSound ? "1" : "0") +
         Field("RecStreamType", "1") + Field("ReccordType", "0") + "<Dev>" + members + "</Dev><RecTimeList><RecTime>" +
         Field("TimeDuration", "1") + Field("DayOfWeek", "8") + Field("StartTime", "00:00:00") +
         Field("EndTime", "23:59:59") + "</RecTime></RecTimeList></RecScheme></RecInfo>\n";
}

// Last by name, not by time, so it finds the newest file only where the names sort by time. A
// missing or empty folder gives an empty string.
std::string LastFileIn(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files.empty() ? std::string() : files.back();
}

// A file that cannot be read for its size gives 0, the same as an empty one.
uintmax_t SizeOf(const std::string& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

// Cameras take the windows in list order, counted from 0.
std::string RecoverFor(const std::vector<DemoCamera>& cameras) {
  std::string windows;
  for (size_t i = 0; i < cameras.size(); ++i)
    windows += "<SurStauts UserName=\"admin\" DevId=\"" + cameras[i].id + "\" DevName=\"" + cameras[i].name +
               "\" WndNo=\"" + std::to_string(i) + "\" MonitorNum=\"0\" DispMode=\"4\" />";
  // The display mode otherwise travels in the camera entries, so an empty list needs an entry of
  // its own to carry it.
  if (cameras.empty()) windows = "<DispStatus UserName=\"admin\" DispMode=\"4\" />";
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecoverInfo>" + windows + "</RecoverInfo>\n";
}

}  // namespace kavo::desk
