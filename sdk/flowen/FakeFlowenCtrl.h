#pragma once
// Recording fake of the stream player: a plain widget that writes every
// call as one line to Calls() (safe from any thread) and answers with the
// results a test sets.
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "sdk/flowen/IFlowenCtrl.h"

namespace kavo {

class FakeFlowenCtrl : public QWidget, public IFlowenCtrl {
 public:
  explicit FakeFlowenCtrl(QWidget* parent = nullptr) : QWidget(parent) {}
  ~FakeFlowenCtrl() override;

  long OpenPlayer(const char* name) override;
  long SetupDecoder(long type, long renderId, const BYTE* param, long len) override;
  long InputData(long type, long renderId, const BYTE* data, long len, const BYTE* info, long infoLen) override;
  long CloseDecoder(long type, long renderId) override;
  long ClosePlayer(long renderId) override;
  long SetSound(long renderId, long on) override;
  long SetZoomMode(long renderId, long mode) override;
  void SetShowLastFrame(long value) override;
  long SnapShot(long renderId, long format, const char* prefix) override;
  void SetRecordState(long streamId, long on) override;
  long SetFullDisp(long value) override;
  void ReleaseWithoutWait() override;
  void SetSpeakState(long streamId, long on) override;
  void Flip(long streamId, long value) override;
  void SetBufferTick(long ms) override;
  void SetBufferCount(long frames) override;
  QWidget* Window() override { return this; }

  long renderId = 7;
  long soundResult = 0;
  long snapshotResult = 0;
  long inputResult = 0;

  // Receives the calls when the fake is destroyed (its owner deletes it).
  std::function<void(const std::vector<std::string>&)> onDestroy;

  std::vector<std::string> Calls() const;
  void ClearCalls();

 private:
  void Record(std::string line);
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

}  // namespace kavo
