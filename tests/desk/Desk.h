#pragma once
// An operator's desktop of the test's own: a virtual X server with a window
// manager (openbox), a session bus with the accessibility bus behind it, and
// a sound server (PulseAudio) whose only output is a null sink. Programs
// started with Environment() show their windows, speak their controls and
// play their sound there. Input goes in through the X server at screen
// positions, as a mouse and a keyboard give it; results are read where the
// operator meets them: the screen's pixels, the window stacking, the sink.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavo::desk {

// One control as a screen reader sees it: its role, its accessible name and
// its rectangle on the screen.
struct Control {
  std::string role, name;
  int x = 0, y = 0, width = 0, height = 0;
  bool enabled = true;
  bool checked = false;  // a ticked check box, a pressed toggle, a checked menu item
  bool focused = false;  // it has the keyboard: typed keys go to it
  std::string text;      // what a text field holds (ControlsWithText only)
  int CenterX() const { return x + width / 2; }
  int CenterY() const { return y + height / 2; }
};

// The field an operator fills beside a label: the first text field, password
// field or combo box on the label's row, right of it. Forms name their
// fields by the label before them, not by an accessible name of their own.
std::optional<Control> FieldBeside(const std::vector<Control>& controls, const std::string& label);
// True when the control's top left corner lies in the area (a control of a box).
bool Inside(const Control& control, const Control& area);
// The first control of that name (and role, when given) below the point's
// row `y`: the second of two buttons of one caption, a form's own "Add".
std::optional<Control> NamedBelow(const std::vector<Control>& controls, const std::string& name, int y,
                                  const std::string& role = "");

// Polls `done` until it holds or the limit passes: a test waits for a state
// the program reaches, never for a fixed time, so a loaded machine only
// makes it slower. Its last answer.
bool WaitUntil(const std::function<bool()>& done, double seconds, int pollMs = 100);
// True when `holds` stays true for the whole `seconds` (polled): what must
// not change after an input, read for a while rather than once.
bool HoldsFor(const std::function<bool()>& holds, double seconds, int pollMs = 100);

// A screenshot: 8-bit RGB rows.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool Empty() const { return rgb.empty(); }
  // The pixel's red, green and blue packed as 0xRRGGBB.
  uint32_t At(int x, int y) const;
  // How many of the rectangle's pixels differ from `other` by more than
  // `tolerance` in some channel.
  size_t Differing(const Picture& other, int x, int y, int w, int h, int tolerance = 24) const;
  // The number of distinct colours in the rectangle (a black or flat area has few).
  size_t Colours(int x, int y, int w, int h) const;
  // The share (0 to 1) of the rectangle's pixels in strong colours (the
  // test patterns' bars; the program's own faces are greys and dark blues).
  double Vivid(int x, int y, int w, int h) const;
  // How many of the rectangle's pixels are within `tolerance` of the colour
  // (0xRRGGBB) in every channel: a mark of that colour drawn there.
  size_t Near(uint32_t colour, int x, int y, int w, int h, int tolerance = 24) const;
  bool SavePng(const std::string& path) const;
};

// A top-level window as the window manager stacks it.
struct StackedWindow {
  std::string id;     // X window id, "0x..."
  std::string title;  // _NET_WM_NAME
  bool viewable = false;
  int x = 0, y = 0, width = 0, height = 0;
};

class Desk {
 public:
  struct Options {
    int width = 1280, height = 1024;
    bool windowManager = true;
    bool sound = true;
  };
  Desk();
  explicit Desk(Options options);
  ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  // False, with the reason, when a part of the desk could not be started.
  bool Ready(std::string* why) const;
  const std::string& Display() const { return m_display; }
  int Width() const { return m_options.width; }
  int Height() const { return m_options.height; }
  // "NAME=value" entries that put a program on this desk: its X display, the
  // session bus, the sound server, the accessibility bridge and the xcb platform.
  std::vector<std::string> Environment() const;

  // ---- input, through the X server
  void MoveTo(int x, int y) const;
  void Click(int x, int y, int button = 1, int count = 1) const;
  void Click(const Control& control, int button = 1, int count = 1) const;
  void DoubleClick(const Control& control) const { Click(control, 1, 2); }
  // Wheel notches at a point: positive turns away from the operator (up).
  void Wheel(int x, int y, int notches) const;
  // Presses at one point, moves in steps and releases at the other.
  void Drag(int x0, int y0, int x1, int y1) const;
  // xdotool key names ("Escape", "ctrl+a"), to whatever has the focus.
  void Key(const std::string& keys) const;
  void Type(const std::string& text) const;
  // Clicks into a text field, selects what it holds and types `text` over it.
  void Fill(const Control& field, const std::string& text) const;

  // ---- what the operator sees
  // The showing controls of the application `app` (its name on the bus),
  // in screen order; empty while it is not on the bus.
  std::vector<Control> Controls(const std::string& app) const;
  // The same, with the text each text field holds.
  std::vector<Control> ControlsWithText(const std::string& app) const;
  // The first showing control of that name (and role, when given) that
  // appears within the limit.
  std::optional<Control> WaitForControl(const std::string& app, const std::string& name, const std::string& role = "",
                                        int seconds = 20) const;
  // Clicks each named control in turn once it shows (a page's button, then
  // its tab...); false, having clicked those before, when one does not show.
  bool ClickInTurn(const std::string& app, const std::vector<std::string>& names, int seconds = 10) const;
  // Waits until the showing control of that name (and role) has the
  // keyboard: its window is the active one and the focus is in it.
  bool WaitForFocus(const std::string& app, const std::string& name, const std::string& role = "",
                    int seconds = 20) const;
  // The items of the pop-up menu of `app` that `open` makes show (a right
  // click, a button): a menu is no child of its window in the tree, so it is
  // caught as it opens. Empty when no menu showed within the limit.
  std::vector<Control> MenuAfter(const std::string& app, const std::function<void()>& open, int seconds = 6) const;
  // The message box showing now (the program's own box is a dialog, the
  // system's an alert) with a button of that name ("OK" takes "确定" too):
  // its text and that button, read from the box's own controls, never from a
  // window behind it.
  struct MessageBox {
    std::string text;
    Control answer;
  };
  std::optional<MessageBox> MessageShown(const std::string& app, const std::string& button = "OK") const;
  // The text of the message box that shows within the limit, answered with
  // its OK after `beforeOk` ran; "" when none came.
  std::string AnswerMessage(const std::string& app, int seconds = 10,
                            const std::function<void()>& beforeOk = nullptr) const;
  // The same for a box that asks: answered with the button of that name.
  std::string AnswerMessageWith(const std::string& app, const std::string& button, int seconds = 10,
                                const std::function<void()>& beforeAnswer = nullptr) const;
  Picture Screenshot() const;
  // A rectangle of the screen read straight from the X server (in a few
  // milliseconds, where a screenshot takes a program's start): for tests
  // that time how soon the program acts. Empty when it cannot be read.
  Picture Grab(int x, int y, int width, int height) const;
  // Top-level windows bottom to top, as _NET_CLIENT_LIST_STACKING lists them.
  std::vector<StackedWindow> Stacking() const;
  // The first mapped top-level window of that size that shows within the limit.
  std::optional<StackedWindow> WaitForWindowOfSize(int width, int height, int seconds) const;
  // The mapped top-level windows of that title; the one on top last.
  std::vector<StackedWindow> WindowsTitled(const std::string& title) const;

  // ---- what the sound server plays
  bool HasSound() const { return m_pulse > 0; }
  // The loudness of what the null sink plays during the next `seconds`:
  // the root mean square of its 16-bit samples (0 for silence).
  double SoundLevel(double seconds) const;
  // The loudness of one tone of `hz` in what the sink plays during the next
  // `seconds` (the root mean square of that frequency alone), to tell one
  // source of sound from another playing at the same time.
  double ToneLevel(double seconds, double hz) const;

  // For a failed test: saves a screenshot there and lists the showing
  // controls of `app` on the standard error.
  void ReportScreen(const std::string& app, const std::string& pngPath) const;

  // Runs a command with this desk's environment; its standard output.
  std::string Run(const std::string& command, int* status = nullptr) const;

 private:
  std::vector<Control> ReadControls(const std::string& app, bool withText) const;
  bool StartX();
  bool StartWindowManager();
  bool StartSessionBus();
  bool StartSound();
  // What the null sink plays during the next `seconds`: 16 kHz mono samples.
  std::vector<int16_t> RecordSink(double seconds) const;
  void StopAll();

  Options m_options;
  std::string m_dir;  // the desk's own folder (sockets, sound server's home)
  std::string m_display;
  std::string m_busAddress;
  std::string m_pulseSocket;
  std::string m_why;
  pid_t m_x = -1, m_wm = -1, m_bus = -1, m_pulse = -1;
};

}  // namespace kavo::desk
