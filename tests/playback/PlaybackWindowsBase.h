#pragma once
// The base of the playback tests' windows: nothing plays, no window is
// free. A test's windows override what its test watches; the calls left to
// a default are kept by name.
#include <string>

#include "playback/IPlaybackWindows.h"
#include "tests/support/DefaultedCalls.h"

namespace kavo::test {

class PlaybackWindowsBase : public IPlaybackWindows, public DefaultedCalls {
 public:
  void Attach(QWidget* /*area*/) override { Defaulted("Attach"); }
  void Layout(int /*splitCount*/) override { Defaulted("Layout"); }
  int PlayFile(int /*listRow*/, const std::string& /*path*/) override {
    Defaulted("PlayFile");
    return -1;
  }
  int PlayTimeRow(int /*row*/, int /*second*/, const _PB_STATUS& /*row status*/) override {
    Defaulted("PlayTimeRow");
    return -1;
  }
  int PlayStream(const std::string& /*name*/, const QString& /*video*/, const QString& /*audio*/,
                 int /*totalSeconds*/) override {
    Defaulted("PlayStream");
    return -1;
  }
  void InputStreamFrame(int /*window*/, int /*media*/, const unsigned char* /*data*/, long /*length*/,
                        const unsigned char* /*info16*/) override {
    Defaulted("InputStreamFrame");
  }
  void StopWindow(int /*window*/) override { Defaulted("StopWindow"); }
  int ChooseStreamWindow(bool timelineRow) override {
    Defaulted("ChooseStreamWindow");
    return -1;
  }
  kavo::IRewoCtrl* StreamPlayer(int /*window*/) override {
    Defaulted("StreamPlayer");
    return nullptr;
  }
  bool IsPlaying(int /*window*/) const override {
    Defaulted("IsPlaying");
    return false;
  }
  bool Exists(int /*window*/) const override {
    Defaulted("Exists");
    return false;
  }
  void SetFullDisp(int /*on*/) override { Defaulted("SetFullDisp"); }
  void SetSavePath(int /*languageFlag*/, const std::string& /*gbkFolder*/) override { Defaulted("SetSavePath"); }
  void StopAll() override { Defaulted("StopAll"); }
  bool SwitchFullScreen() override {
    Defaulted("SwitchFullScreen");
    return false;
  }
  void SetMouseMode(int /*mode*/) override { Defaulted("SetMouseMode"); }
  std::string WindowFile(int /*window*/) const override {
    Defaulted("WindowFile");
    return {};
  }
};

}  // namespace kavo::test
