/*
 * Gives a test a screen of its own with the means to operate it and to see and hear what a program
 * does there. The constructor starts a virtual X server first, then a window manager, a session
 * bus and a sound server as the options ask, and keeps the reason of a failure for Ready. Input,
 * screenshots and sound go through command line tools that Run points at these servers, while the
 * controls come from an accessibility query. The waiting helpers poll such reads until a time
 * limit, and the destructor ends the servers.
 */
#include "tests/desk/Desk.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/TestSupport.h"

namespace kavo::desk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSinkRate = 16000;  // what the sink's monitor is read at

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Starts argv in a process group of its own (so that whatever it starts in
// turn ends with it), with the extra environment entries.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  // The parent gets the pid at once and does not learn here whether the program could be run: a
  // failed execvp ends the child with 127, which ReadyWhileRunning sees as a server that stopped.
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  // putenv keeps the pointer it is given, so each entry needs a copy that stays.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  if (!log.empty()) {
    // Opened for appending, so that a second try of openbox keeps the first one's messages.
    FILE* out = fopen(log.c_str(), "a");
    if (out) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Ends the child without running the exit handlers or flushing the buffers it took over from the
  // test process.
  _exit(127);
}

// waitpid also collects a child that has ended; asked again about the same pid it returns -1, so
// the answer stays false.
bool Running(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

// Whether `ready` came true within five seconds while the started server
// still ran (a server that ended at its start is not waited for).
bool ReadyWhileRunning(pid_t server, const std::function<bool()>& ready) {
  for (int i = 0; i < 100 && Running(server); ++i) {
    if (ready()) return true;
    Sleep(50);
  }
  return false;
}

void EndGroup(pid_t& pid) {
  // Needed before the negated pid below: kill with 0 would signal the test's own process group.
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 40 && Running(pid); ++i) Sleep(50);
  // Sent even when the leader ended in time, for members of its group that outlived SIGTERM. The
  // leader itself had up to two seconds, 40 looks 50 ms apart.
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // Marks the server as gone, so that a second call does nothing and the checks for a pid above 0
  // fail.
  pid = -1;
}

std::string Quote(const std::string& s) {
  std::string out = "'";
  // A quote inside the text closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads a binary PPM (P6) as ffmpeg writes it.
Picture ParsePpm(const std::string& bytes) {
  Picture p;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  if (magic != "P6" || p.width <= 0 || p.height <= 0 || maxval != 255) return {};
  // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow
  // pixels whose value happens to be that of a space.
  in.get();
  const size_t size = size_t(p.width) * p.height * 3;
  const size_t at = static_cast<size_t>(in.tellg());
  // A file cut short gives an empty picture, so At never reads past the pixels. A 2 by 2 picture
  // needs 12 bytes after its header.
  if (bytes.size() < at + size) return {};
  p.rgb.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
  return p;
}

}  // namespace

uint32_t Picture::At(int x, int y) const {
  // A point outside the picture reads as black, so the counting methods below accept areas that
  // reach over the edge, and an empty picture too.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* px = &rgb[(size_t(y) * width + x) * 3];
  return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
}

size_t Picture::Differing(const Picture& other, int x, int y, int w, int h, int tolerance) const {
  size_t n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const uint32_t a = At(i, j), b = other.At(i, j);
      // Compares blue, green and red in turn, and one channel beyond the tolerance is enough. With
      // a tolerance of 10, 0x102030 and 0x102045 differ, as their blues are 21 apart; the break
      // counts the pixel once however many channels differ.
      for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) {
          ++n;
          break;
        }
    }
  return n;
}

size_t Picture::Colours(int x, int y, int w, int h) const {
  std::set<uint32_t> seen;
  // The mask keeps the upper four bits of each channel, so 0x123456 is counted as 0x103050.
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) seen.insert(At(i, j) & 0xf0f0f0);  // near shades count once
  return seen.size();
}

double Picture::Vivid(int x, int y, int w, int h) const {
  size_t vivid = 0, all = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i, ++all) {
      const uint32_t c = At(i, j);
      const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
      // The distance between the strongest and the weakest channel tells a strong colour from
      // grey: (200, 60, 40) has 160 and counts, while any grey has 0.
      if (std::max({r, g, b}) - std::min({r, g, b}) > 150) ++vivid;
    }
  // An area without pixels gives 0 instead of a division by zero.
  return all ? double(vivid) / double(all) : 0;
}

size_t Picture::Near(uint32_t colour, int x, int y, int w, int h, int tolerance) const {
  size_t n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const uint32_t a = At(i, j);
      bool near = true;
      // Here all three channels must lie within the tolerance; the loop stops at the first that
      // does not.
      for (int shift = 0; shift <= 16 && near; shift += 8)
        near = std::abs(int((a >> shift) & 0xff) - int((colour >> shift) & 0xff)) <= tolerance;
      n += near;
    }
  return n;
}

bool Picture::SavePng(const std::string& path) const {
  if (Empty()) return false;
  const std::string ppm = path + ".ppm";
  {
    FILE* f = fopen(ppm.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P6\n%d %d\n255\n", width, height);
    fwrite(rgb.data(), 1, rgb.size(), f);
    // Closed before ffmpeg starts, because bytes still in the stream's buffer would be missing
    // from the file it reads.
    fclose(f);
  }
  int status = -1;
  kavo::test::RunCommand("ffmpeg -v error -y -i " + Quote(ppm) + " " + Quote(path) + " 2>&1", &status);
  fs::remove(ppm);
  return status == 0;
}

Desk::Desk() : Desk(Options{}) {}

// The X server comes first because the others are given its display. A step that fails ends the
// starting there, and what already runs is left to the destructor. Sound comes last and its result
// is not looked at here: a failure shows in Ready through m_why.
Desk::Desk(Options options) : m_options(options) {
  // A folder of each desk's own: the desks of one test (a far program's and
  // the operator's) would else share one session bus's socket, and the
  // second would wipe the first's folder.
  static std::atomic<int> desks{0};
  m_dir = kavo::test::MakeTempDir("desk-" + std::to_string(++desks));
  fs::permissions(m_dir, fs::perms::owner_all);
  if (!StartX()) return;
  if (m_options.windowManager && !StartWindowManager()) return;
  if (!StartSessionBus()) return;
  if (m_options.sound) StartSound();
}

Desk::~Desk() { StopAll(); }

bool Desk::Ready(std::string* why) const {
  // Each start step that fails writes m_why, so an empty text means that everything asked for is
  // running.
  if (why) *why = m_why;
  return m_why.empty();
}

bool Desk::StartX() {
  // The server picks a free display itself and says which (-displayfd): a
  // number chosen here could be taken by a test starting at the same moment,
  // and two tests would then share one screen.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    m_why = "no pipe for the X server's display number";
    return false;
  }
  const std::string screen = std::to_string(m_options.width) + "x" + std::to_string(m_options.height) + "x24";
  m_x = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", screen, "-nolisten", "tcp",
               "+extension", "RANDR"},
              {}, m_dir + "xvfb.log");
  // With the parent's copy of the writing end closed, the read below meets the end of the pipe
  // when Xvfb dies without naming a display, instead of waiting out the poll's ten seconds.
  close(pipeFds[1]);
  std::string number;
  char c = 0;
  pollfd p{pipeFds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (!number.empty()) {
    // The server writes the bare number and a line end: "99" becomes the display ":99".
    m_display = ":" + number;
    if (ReadyWhileRunning(m_x,
                          [&] { return Run("xdpyinfo >/dev/null 2>&1 && echo ok").find("ok") != std::string::npos; }))
      return true;
  }
  EndGroup(m_x);
  m_why = "no virtual X server (Xvfb) could be started: " + kavo::test::ReadFile(m_dir + "xvfb.log");
  return false;
}

bool Desk::StartWindowManager() {
  // Several desks starting at once on a busy machine: openbox now and then
  // gives up at its start; a second try finds the display settled.
  for (int attempt = 0; attempt < 3; ++attempt) {
    m_wm = Spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + m_display}, m_dir + "openbox.log");
    // The manager is up once it owns the root window's supporting-check property.
    if (ReadyWhileRunning(m_wm, [&] {
          return Run("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos;
        }))
      return true;
    EndGroup(m_wm);
    Sleep(200);
  }
  m_why = "the window manager (openbox) did not start: " + kavo::test::ReadFile(m_dir + "openbox.log");
  return false;
}

bool Desk::StartSessionBus() {
  m_busAddress = "unix:path=" + m_dir + "bus";
  // Kept in the foreground with --nofork, so that the pid from Spawn is the daemon's own, which
  // ReadyWhileRunning watches and EndGroup ends. The sound server's --daemonize=no does the same.
  m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + m_busAddress},
                {"DISPLAY=" + m_display}, m_dir + "dbus.log");
  if (ReadyWhileRunning(m_bus, [&] { return fs::exists(m_dir + "bus"); })) return true;
  m_why = "no session bus (dbus-daemon)";
  return false;
}

bool Desk::StartSound() {
  const std::string home = m_dir + "pulse-home";
  fs::create_directories(home);
  m_pulseSocket = m_dir + "pulse.sock";
  // Plays into a null sink named "desk", whose monitor RecordSink reads. -n leaves the default
  // start script out and the home folder is the desk's own, so the user's sound settings play no
  // part.
  m_pulse = Spawn({"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n",
                   "--load=module-native-protocol-unix socket=" + m_pulseSocket + " auth-anonymous=1",
                   "--load=module-null-sink sink_name=desk rate=48000 channels=2", "--load=module-always-sink"},
                  {"HOME=" + home, "XDG_RUNTIME_DIR=" + m_dir, "XDG_CONFIG_HOME=" + home, "DISPLAY="},
                  m_dir + "pulse.log");
  if (ReadyWhileRunning(m_pulse,
                        [&] { return Run("pactl info 2>/dev/null").find("Default Sink: desk") != std::string::npos; }))
    return true;
  // This sets m_pulse to -1, so Environment names no sound server and RecordSink returns nothing.
  EndGroup(m_pulse);
  m_why = "no sound server (pulseaudio with a null sink): " + kavo::test::ReadFile(m_dir + "pulse.log");
  return false;
}

void Desk::StopAll() {
  // In the reverse order of the start, so that the X server goes after the programs that use its
  // display.
  EndGroup(m_pulse);
  EndGroup(m_bus);
  EndGroup(m_wm);
  EndGroup(m_x);
}

std::vector<std::string> Desk::Environment() const {
  // The Qt entries put the program's windows on this X server and have it publish its
  // accessibility tree even when no assistive tool is running; the control queries depend on that
  // tree.
  std::vector<std::string> env = {"DISPLAY=" + m_display, "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress,
                                  "QT_QPA_PLATFORM=xcb",  "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                                  "QT_ACCESSIBILITY=1",   "NO_AT_BRIDGE=0"};
  if (m_pulse > 0) env.push_back("PULSE_SERVER=unix:" + m_pulseSocket);
  return env;
}

std::string Desk::Run(const std::string& command, int* status) const {
  std::string prefix = "DISPLAY=" + m_display + " ";
  if (!m_busAddress.empty()) prefix += "DBUS_SESSION_BUS_ADDRESS=" + Quote(m_busAddress) + " ";
  if (!m_pulseSocket.empty()) prefix += "PULSE_SERVER=" + Quote("unix:" + m_pulseSocket) + " ";
  // Quoted as one word for an inner shell, so that the addresses hold for each program of a
  // command with pipes or "&&", not just for its first one.
  return kavo::test::RunCommand(prefix + "sh -c " + Quote(command), status);
}

// ---------------------------------------------------------------- input

void Desk::MoveTo(int x, int y) const {
  Run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

void Desk::Click(int x, int y, int button, int count) const {
  MoveTo(x, y);
  Sleep(80);  // lets the program see the pointer arrive (hover, enter events)
  // A count of 2 makes a double click, its presses 120 ms apart.
  Run("xdotool click --repeat " + std::to_string(count) + " --delay 120 " + std::to_string(button));
  Sleep(150);  // the focus moves, a field takes the keyboard, before the next input
}

void Desk::Click(const Control& control, int button, int count) const {
  Click(control.CenterX(), control.CenterY(), button, count);
}

void Desk::Wheel(int x, int y, int notches) const {
  MoveTo(x, y);
  Sleep(80);
  // X reports the wheel as buttons, 4 for up and 5 for down: -3 notches are three clicks of button
  // 5, and 0 only moves the pointer.
  const int button = notches > 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    Run("xdotool click " + std::to_string(button));
    Sleep(60);
  }
}

void Desk::Drag(int x0, int y0, int x1, int y1) const {
  MoveTo(x0, y0);
  Run("xdotool mousedown 1");
  for (int step = 1; step <= 10; ++step) {
    Sleep(40);
    // Multiplying before dividing makes the tenth step land exactly on the target: from 100 to 205
    // the steps give 110, 121 and so on up to 205.
    MoveTo(x0 + (x1 - x0) * step / 10, y0 + (y1 - y0) * step / 10);
  }
  Sleep(100);
  Run("xdotool mouseup 1");
}

void Desk::Fill(const Control& field, const std::string& text) const {
  Click(field);
  Sleep(100);
  // Selects what the field holds, so that the typed text replaces it instead of being added.
  Key("ctrl+a");
  Type(text);
}

void Desk::Key(const std::string& keys) const { Run("xdotool key --delay 60 " + keys); }

// The "--" keeps a text that begins with a dash from being read as an option.
void Desk::Type(const std::string& text) const { Run("xdotool type --delay 40 -- " + Quote(text)); }

// ---------------------------------------------------------------- what is shown

namespace {

// The controls of the query's lines (role, name, x, y, width, height,
// enabled, checked, focused, and with `withText` what a field holds).
std::vector<Control> ParseControls(const std::string& out, bool withText) {
  std::vector<Control> controls;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    if (f.size() == 9 && withText) f.emplace_back();  // a trailing empty text loses its tab
    // A line with any other number of cells is dropped, so the indexes below exist.
    if (f.size() != (withText ? 10u : 9u)) continue;
    Control c;
    c.role = f[0];
    c.name = f[1];
    c.x = std::atoi(f[2].c_str());
    c.y = std::atoi(f[3].c_str());
    c.width = std::atoi(f[4].c_str());
    c.height = std::atoi(f[5].c_str());
    c.enabled = f[6] == "1";
    c.checked = f[7] == "1";
    c.focused = f[8] == "1";
    if (withText) c.text = f[9];
    controls.push_back(c);
  }
  return controls;
}

}  // namespace

std::vector<Control> Desk::Controls(const std::string& app) const { return ReadControls(app, false); }

std::vector<Control> Desk::ControlsWithText(const std::string& app) const { return ReadControls(app, true); }

std::vector<Control> Desk::ReadControls(const std::string& app, bool withText) const {
  int status = -1;
  const std::string out = Run("/usr/bin/python3 " + Quote(std::string(KAVO_DESK_ATSPI_QUERY)) + " --app " + Quote(app) +
                                  (withText ? " --text" : "") + " 2>/dev/null",
                              &status);
  // A failed query looks the same as a program without controls; the waiting helpers simply ask
  // again.
  return status == 0 ? ParseControls(out, withText) : std::vector<Control>{};
}

std::vector<Control> Desk::MenuAfter(const std::string& app, const std::function<void()>& open, int seconds) const {
  // Not sent through Run, which returns only when the command has ended: the menu has to be opened
  // while the query is still listening.
  const std::string command = "DISPLAY=" + m_display + " DBUS_SESSION_BUS_ADDRESS=" + Quote(m_busAddress) +
                              " /usr/bin/python3 " + Quote(std::string(KAVO_DESK_ATSPI_QUERY)) + " --app " +
                              Quote(app) + " --popup --seconds " + std::to_string(seconds) + " 2>/dev/null";
  FILE* watch = popen(command.c_str(), "r");
  if (!watch) return {};
  std::string out;
  char line[4096];
  bool listening = false;
  // The query says LISTENING once it is ready, and only then is open() called, once. The other
  // lines describe the controls that popped up; one longer than the buffer arrives in pieces and
  // is whole again in `out`.
  while (fgets(line, sizeof line, watch)) {
    if (!listening && std::string(line) == "LISTENING\n") {
      listening = true;
      Sleep(300);  // the program learns of the new listener through the registry
      open();
      continue;
    }
    out += line;
  }
  pclose(watch);
  return ParseControls(out, false);
}

bool Desk::ClickInTurn(const std::string& app, const std::vector<std::string>& names, int seconds) const {
  // Each name has the full time limit to itself. When one is missing, the clicks before it have
  // already been made.
  for (const std::string& name : names) {
    const auto control = WaitForControl(app, name, "", seconds);
    if (!control) return false;
    Click(*control);
  }
  return true;
}

std::optional<Control> Desk::WaitForControl(const std::string& app, const std::string& name, const std::string& role,
                                            int seconds) const {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  const auto find = [&]() -> std::optional<Control> {
    for (const Control& c : Controls(app))
      if (c.name == name && (role.empty() || c.role == role) && c.width > 0 && c.height > 0) return c;
    return std::nullopt;
  };
  // A window just shown is placed by the window manager a moment later: the
  // control's place counts once two reads agree.
  std::optional<Control> last;
  // Looks at least once, even with a limit of 0. A look that misses the control clears `last`, so
  // the two that agree are always consecutive.
  do {
    std::optional<Control> now = find();
    if (now && last && now->x == last->x && now->y == last->y && now->width == last->width) return now;
    last = now;
    Sleep(now ? 150 : 250);
  } while (Clock::now() < end);
  // At the limit the last look decides: a control that was seen but had not yet held its place is
  // still returned.
  return last;
}

bool Desk::WaitForFocus(const std::string& app, const std::string& name, const std::string& role, int seconds) const {
  return WaitUntil(
      [&] {
        // The first control that matches decides, focused or not; later ones of the same name are
        // not looked at.
        for (const Control& c : Controls(app))
          if (c.name == name && (role.empty() || c.role == role)) return c.focused;
        return false;
      },
      seconds, 150);
}

bool WaitUntil(const std::function<bool()>& done, double seconds, int pollMs) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The condition is tried before the clock, so it is tried at least once and once more after the
  // last pause. Time spent inside it can carry the wait past the limit.
  while (!done()) {
    if (Clock::now() >= end) return false;
    Sleep(pollMs);
  }
  return true;
}

bool HoldsFor(const std::function<bool()>& holds, double seconds, int pollMs) {
  // Waits for the opposite: false as soon as one look fails, true when the time ran out without
  // that. A change between two looks goes unnoticed.
  return !WaitUntil([&] { return !holds(); }, seconds, pollMs);
}

std::optional<Control> FieldBeside(const std::vector<Control>& controls, const std::string& label) {
  const Control* mark = nullptr;
  for (const Control& c : controls)
    if (c.role == "label" && c.name == label) {
      mark = &c;
      break;
    }
  if (!mark) return std::nullopt;
  const Control* best = nullptr;
  for (const Control& c : controls) {
    if (c.role != "text" && c.role != "password text" && c.role != "combo box") continue;
    // The field must be level with the label and start right of its middle. A label at x 100, 80
    // wide and 20 high with its centre at y 210, takes fields whose centres lie from 200 to 220
    // and that start at 140 or later; the leftmost of them wins.
    if (std::abs(c.CenterY() - mark->CenterY()) > mark->height / 2 || c.x < mark->x + mark->width / 2) continue;
    if (!best || c.x < best->x) best = &c;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<Control> NamedBelow(const std::vector<Control>& controls, const std::string& name, int y,
                                  const std::string& role) {
  // Takes the first match in the list's order, which need not be the one nearest to y.
  for (const Control& c : controls)
    if (c.name == name && (role.empty() || c.role == role) && c.y > y && c.width > 0) return c;
  return std::nullopt;
}

bool Inside(const Control& c, const Control& area) {
  // Only the control's upper left corner is tested, with the right and bottom edges outside: an
  // area at x 100 and 50 wide takes 100 to 149.
  return c.x >= area.x && c.y >= area.y && c.x < area.x + area.width && c.y < area.y + area.height;
}

std::optional<Desk::MessageBox> Desk::MessageShown(const std::string& app, const std::string& button) const {
  const std::vector<Control> shown = Controls(app);
  for (auto box = shown.begin(); box != shown.end(); ++box) {
    if (box->role != "dialog" && box->role != "alert") continue;
    // A window's controls follow it in the tree's order; the first control
    // outside it is another window's.
    MessageBox message;
    bool answerable = false;
    for (auto c = std::next(box); c != shown.end() && Inside(*c, *box); ++c) {
      if (c->role == "label" && !c->name.empty() && message.text.empty()) message.text = c->name;
      // "OK" also finds the button by its Chinese text, so a test need not know the program's
      // language. A box without the wanted button is passed over and the search goes on.
      if (c->role == "push button" && (c->name == button || (button == "OK" && c->name == "确定")))
        message.answer = *c, answerable = true;
    }
    if (answerable) return message;
  }
  return std::nullopt;
}

std::string Desk::AnswerMessage(const std::string& app, int seconds, const std::function<void()>& beforeOk) const {
  return AnswerMessageWith(app, "OK", seconds, beforeOk);
}

std::string Desk::AnswerMessageWith(const std::string& app, const std::string& button, int seconds,
                                    const std::function<void()>& beforeAnswer) const {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  do {
    if (const std::optional<MessageBox> box = MessageShown(app, button)) {
      // Runs while the box is still open, for instance to take a picture of it. It must leave the
      // box where it is, as the click below goes to the place read before.
      if (beforeAnswer) beforeAnswer();
      Click(box->answer);
      return box->text;
    }
    Sleep(250);
  } while (Clock::now() < end);
  return "";
}

Picture Desk::Screenshot() const {
  const std::string size = std::to_string(m_options.width) + "x" + std::to_string(m_options.height);
  const std::string file = m_dir + "shot.ppm";
  int status = -1;
  Run("ffmpeg -v error -y -f x11grab -video_size " + size + " -i " + m_display + " -frames:v 1 -f image2 -c:v ppm " +
          Quote(file),
      &status);
  if (status != 0) return {};
  return ParsePpm(kavo::test::ReadFile(file));
}

Picture Desk::Grab(int x, int y, int width, int height) const {
  Picture picture;
  ::Display* display = XOpenDisplay(m_display.c_str());
  if (!display) return picture;
  // Reads the pixels straight from the server, without the process and file that Screenshot needs.
  // The area must lie on the screen: otherwise the server answers with an error, and Xlib's
  // default handler ends the process.
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
  if (image) {
    picture.width = width;
    picture.height = height;
    picture.rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col) {
        const unsigned long pixel = XGetPixel(image, col, row);
        // The shifts fit the 24-bit screen StartX asks for: a pixel 0x123456 is stored as 0x12,
        // 0x34, 0x56, the order At reads.
        picture.rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
        picture.rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
        picture.rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return picture;
}

std::vector<StackedWindow> Desk::Stacking() const {
  std::vector<StackedWindow> out;
  // The window manager keeps this property, listing its windows from the bottom to the top; the
  // result keeps that order. Without a manager there is no '#' and the list stays empty.
  const std::string list = Run("xprop -root _NET_CLIENT_LIST_STACKING");
  const size_t hash = list.find('#');
  if (hash == std::string::npos) return out;
  std::istringstream ids(list.substr(hash + 1));
  for (std::string id; std::getline(ids, id, ',');) {
    // Cuts the blanks and the line end, so that " 0x1400007\n" becomes "0x1400007", fit for the
    // commands below.
    id.erase(0, id.find_first_not_of(' '));
    id.erase(id.find_last_not_of(" \n") + 1);
    if (id.empty()) continue;
    StackedWindow w;
    w.id = id;
    const std::string name = Run("xprop -id " + id + " _NET_WM_NAME");
    // The title lies between the first and the last quote, so quotes within it do not cut it
    // short.
    const size_t q = name.find('"'), r = name.rfind('"');
    if (q != std::string::npos && r > q) w.title = name.substr(q + 1, r - q - 1);
    const std::string info = Run("xwininfo -id " + id);
    w.viewable = info.find("Map State: IsViewable") != std::string::npos;
    // Reads the number after a label, or 0 when the label is missing. The search minds capitals,
    // so "Width:" does not stop at the "Border width:" line.
    auto field = [&](const char* label) {
      const size_t at = info.find(label);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + strlen(label));
    };
    w.x = field("Absolute upper-left X:");
    w.y = field("Absolute upper-left Y:");
    w.width = field("Width:");
    w.height = field("Height:");
    out.push_back(w);
  }
  return out;
}

std::optional<StackedWindow> Desk::WaitForWindowOfSize(int width, int height, int seconds) const {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  do {
    // Of several windows of this size the lowest in the stack is returned.
    for (const StackedWindow& w : Stacking())
      if (w.viewable && w.width == width && w.height == height) return w;
    Sleep(200);
  } while (Clock::now() < end);
  return std::nullopt;
}

void Desk::ReportScreen(const std::string& app, const std::string& pngPath) const {
  Screenshot().SavePng(pngPath);
  std::cerr << "the screen is in " << pngPath << "; the controls of " << app << ":\n";
  for (const Control& c : Controls(app))
    std::cerr << "  " << c.role << " | " << c.name << " @" << c.x << "," << c.y << (c.checked ? " (checked)" : "")
              << "\n";
}

std::vector<StackedWindow> Desk::WindowsTitled(const std::string& title) const {
  std::vector<StackedWindow> out;
  for (const StackedWindow& w : Stacking())
    if (w.title == title && w.viewable) out.push_back(w);
  return out;
}

// ---------------------------------------------------------------- sound

std::vector<int16_t> Desk::RecordSink(double seconds) const {
  if (m_pulse <= 0) return {};
  const std::string file = m_dir + "sink.raw";
  fs::remove(file);
  char limit[32];
  // The timeout command takes 0 as no limit at all, so `seconds` must not round to 0.00.
  snprintf(limit, sizeof limit, "%.2f", seconds);
  // Written to standard output with a short latency: parec keeps what it
  // writes to a file named on its command line in a buffer that the timeout's
  // signal drops.
  Run(std::string("timeout ") + limit + " parec --device=desk.monitor --raw --format=s16le --rate=" +
      std::to_string(kSinkRate) + " --channels=1 --latency-msec=20 > " + Quote(file) + " 2>/dev/null");
  const std::string pcm = kavo::test::ReadFile(file);
  // Two bytes make a sample, and an odd last byte is dropped: half a second at 16000 Hz gives up
  // to about 8000 samples from 16000 bytes.
  std::vector<int16_t> samples(pcm.size() / 2);
  if (!samples.empty()) memcpy(samples.data(), pcm.data(), samples.size() * 2);
  return samples;
}

double Desk::SoundLevel(double seconds) const {
  const std::vector<int16_t> samples = RecordSink(seconds);
  if (samples.empty()) return 0;
  double sum = 0;
  for (int16_t s : samples) sum += double(s) * s;
  // The root mean square in sample units: 3 and -4 give the root of 25 / 2, about 3.5. Silence
  // gives 0, and so does a recording without samples.
  return std::sqrt(sum / samples.size());
}

double Desk::ToneLevel(double seconds, double hz) const {
  // Goertzel's filter at `hz`: the amplitude of that one frequency.
  const std::vector<int16_t> samples = RecordSink(seconds);
  if (samples.empty()) return 0;
  // The rate must be the one RecordSink reads at, or the filter listens at another pitch; `hz` has
  // to stay below half of it, 8000. For 1000 Hz the coefficient is about 1.85.
  const double coefficient = 2 * std::cos(2 * M_PI * hz / kSinkRate);
  double previous = 0, beforePrevious = 0;
  for (int16_t s : samples) {
    const double next = s + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = next;
  }
  const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  // Rounding can leave the power slightly below zero, whose root would be no number. Twice the
  // root over the sample count is the tone's peak.
  const double amplitude = 2 * std::sqrt(std::max(power, 0.0)) / samples.size();
  // From peak to root mean square, so that the result compares with SoundLevel: a pure tone with a
  // peak of 1000 gives about 707 in both.
  return amplitude / std::sqrt(2.0);
}

}  // namespace kavo::desk
