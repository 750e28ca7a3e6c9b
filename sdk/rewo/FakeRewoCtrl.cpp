/*
 * Stands in for the player in tests: apart from IsPlaying, each method here first writes its name
 * and arguments as one entry of a shared call list, then returns 0 or a public field the test can
 * set. No media is decoded and no event is raised. Play, Stop, StopPlay and a successful OpenFile
 * also move playState, which GetPlayState and IsPlaying report afterwards.
 */
#include "FakeRewoCtrl.h"

namespace kavo {

namespace {

// The comma goes in only once out holds text, so {3, 1} gives "3,1" and an empty list gives "".
std::string Args(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) {
    if (!out.empty()) out += ',';
    out += std::to_string(v);
  }
  return out;
}

}  // namespace

std::string FakeRewoCtrl::CallText() const {
  std::string out;
  for (const std::string& c : m_calls) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

long FakeRewoCtrl::SetFullScreen(long on) {
  Record("SetFullScreen(" + Args({on}) + ")");
  return 0;
}

// Records the length of the Base64 text, not the text itself. Only kinds 0 and 1 mark their
// mediaState entry; entry 2, the position, stays as the test set it.
long FakeRewoCtrl::SetMediaParam(const QString& base64, long size, long kind) {
  Record("SetMediaParam(" + std::to_string(base64.size()) + "," + Args({size, kind}) + ")");
  if (kind == 0 || kind == 1) mediaState[kind] = 1;
  return 0;
}

long FakeRewoCtrl::InputVideoData(const unsigned char*, long len, const unsigned char*, long infoLen) {
  Record("InputVideoData(" + Args({len, infoLen}) + ")");
  return 0;
}

long FakeRewoCtrl::InputAudioData(const unsigned char*, long len, const unsigned char*, long infoLen) {
  Record("InputAudioData(" + Args({len, infoLen}) + ")");
  return 0;
}

long FakeRewoCtrl::Play() {
  Record("Play()");
  playState = kRewoStream;
  return 0;
}

long FakeRewoCtrl::Stop() {
  Record("Stop()");
  playState = kRewoIdle;
  positionMs = -1;
  return 0;
}

long FakeRewoCtrl::OpenFile(const QString& path) {
  Record("OpenFile(" + path.toStdString() + ")");
  // Any other openResult leaves playState as it was before the call.
  if (openResult == 1) playState = kRewoPlaying;
  return openResult;
}

long FakeRewoCtrl::GetPlayState() {
  Record("GetPlayState()");
  return playState;
}

long FakeRewoCtrl::SetSavePath(long language, const QString& folder) {
  Record("SetSavePath(" + Args({language}) + "," + folder.toStdString() + ")");
  return 0;
}

long FakeRewoCtrl::SetFullDisp(long on) {
  Record("SetFullDisp(" + Args({on}) + ")");
  return 0;
}

long FakeRewoCtrl::SetLanguage(long language) {
  Record("SetLanguage(" + Args({language}) + ")");
  return 0;
}

long FakeRewoCtrl::IsPlaying() {
  // Not recorded: the page asks it everywhere, the orders are about actions.
  return playState == kRewoPlaying || playState == kRewoPaused || playState == kRewoStream ? 1 : 0;
}

long FakeRewoCtrl::SetPlayFlag(long flag) {
  Record("SetPlayFlag(" + Args({flag}) + ")");
  return 0;
}

long FakeRewoCtrl::SetControl(long code, long value) {
  Record("SetControl(" + Args({code, value}) + ")");
  return 0;
}

long FakeRewoCtrl::SetPlayTime(long kind, long seconds) {
  Record("SetPlayTime(" + Args({kind, seconds}) + ")");
  return 0;
}

long FakeRewoCtrl::SetMouseMode(long mode) {
  Record("SetMouseMode(" + Args({mode}) + ")");
  return 0;
}

long FakeRewoCtrl::GetMediaState(long kind) {
  Record("GetMediaState(" + Args({kind}) + ")");
  return kind >= 0 && kind <= 2 ? mediaState[kind] : 0;
}

// Recorded under its own name instead of going through Stop(), so a test can tell the two apart;
// positionMs is kept here.
long FakeRewoCtrl::StopPlay() {
  Record("StopPlay()");
  playState = kRewoIdle;
  return 0;
}

long FakeRewoCtrl::SetSound(long on) {
  Record("SetSound(" + Args({on}) + ")");
  return 0;
}

// Leaves playState alone: a test that needs kRewoPaused sets it itself.
long FakeRewoCtrl::Pause(long on) {
  Record("Pause(" + Args({on}) + ")");
  return 0;
}

long FakeRewoCtrl::SetSpeedStep(long step) {
  Record("SetSpeedStep(" + Args({step}) + ")");
  speedStep = step;
  return 0;
}

long FakeRewoCtrl::StepFrame() {
  Record("StepFrame()");
  return 0;
}

QString FakeRewoCtrl::Snapshot() {
  Record("Snapshot()");
  return {};
}

}  // namespace kavo
