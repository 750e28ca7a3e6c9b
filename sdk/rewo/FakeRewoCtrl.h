#pragma once
// Recording fake of the playback player: a plain widget that writes every
// call as one line to Calls() and answers with the state a test sets.
#include <QWidget>

#include <string>
#include <vector>

#include "sdk/rewo/IRewoCtrl.h"

namespace kavo {

class FakeRewoCtrl : public QWidget, public IRewoCtrl {
 public:
  explicit FakeRewoCtrl(QWidget* parent = nullptr) : QWidget(parent) {}

  long SetFullScreen(long on) override;
  long IsZoomMode() override { return zoomMode; }
  long SetMediaParam(const QString& base64, long size, long kind) override;
  long InputVideoData(const unsigned char* data, long len, const unsigned char* info, long infoLen) override;
  long InputAudioData(const unsigned char* data, long len, const unsigned char* info, long infoLen) override;
  long Play() override;
  long Stop() override;
  long OpenFile(const QString& path) override;
  long GetPlayState() override;
  long SetSavePath(long language, const QString& folder) override;
  long SetFullDisp(long on) override;
  long SetLanguage(long language) override;
  long IsPlaying() override;
  long SetPlayFlag(long flag) override;
  long SetControl(long code, long value) override;
  long SetPlayTime(long kind, long seconds) override;
  long SetMouseMode(long mode) override;
  long GetMediaState(long kind) override;
  long StopPlay() override;
  long SetSound(long on) override;
  long Pause(long on) override;
  long SetSpeedStep(long step) override;
  long SpeedStep() override { return speedStep; }
  long StepFrame() override;
  long PositionMs() override { return positionMs; }
  long LengthMs() override { return lengthMs; }
  QString Snapshot() override;
  QWidget* Window() override { return this; }

  // Every call, in order, as "Name(arg,arg)".
  const std::vector<std::string>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }
  // The calls joined with spaces, for whole-sequence comparisons.
  std::string CallText() const;

  // State the fake reports; OpenFile, Play and Stop move it as the player would.
  long playState = kRewoIdle;
  long zoomMode = 0;
  long speedStep = 0;
  long positionMs = -1;
  long lengthMs = 0;
  long mediaState[3] = {0, 0, -1};
  long openResult = 1;

 private:
  void Record(const std::string& call) { m_calls.push_back(call); }
  std::vector<std::string> m_calls;
};

}  // namespace kavo
