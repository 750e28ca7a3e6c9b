#include "playback/IPlaybackWindows.h"

namespace {
// The page without windows: nothing plays, no window is free.
class NoWindows final : public IPlaybackWindows {
 public:
  void Attach(QWidget* /*area*/) override {}
  void Layout(int /*splitCount*/) override {}
  int PlayFile(int /*listRow*/, const std::string& /*path*/) override { return -1; }
  int PlayTimeRow(int /*row*/, int /*second*/, const _PB_STATUS& /*row status*/) override { return -1; }
  int PlayStream(const std::string& /*name*/, const QString& /*video*/, const QString& /*audio*/,
                 int /*totalSeconds*/) override {
    return -1;
  }
  void InputStreamFrame(int /*window*/, int /*media*/, const unsigned char* /*data*/, long /*length*/,
                        const unsigned char* /*info16*/) override {}
  void StopWindow(int /*window*/) override {}
  int ChooseStreamWindow(bool timelineRow) override {
    (void)timelineRow;
    return -1;
  }
  kavo::IRewoCtrl* StreamPlayer(int /*window*/) override { return nullptr; }
  bool IsPlaying(int /*window*/) const override { return false; }
  bool Exists(int /*window*/) const override { return false; }
  void SetFullDisp(int /*on*/) override {}
  void SetSavePath(int /*languageFlag*/, const std::string& /*gbkFolder*/) override {}
  void StopAll() override {}
  bool SwitchFullScreen() override { return false; }
  void SetMouseMode(int /*mode*/) override {}
  std::string WindowFile(int /*window*/) const override { return {}; }
};
}  // namespace

IPlaybackWindows& NoPlaybackWindows() {
  static NoWindows none;
  return none;
}
