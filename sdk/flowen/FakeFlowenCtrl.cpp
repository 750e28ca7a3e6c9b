/*
 * Turns player calls into text lines in a mutex-guarded log and answers from preset public fields
 * or with 0. The overrides build their line first and hand it to Record, so the lock is held only
 * for the append. The preset results are read without the lock, so set them before other threads
 * start calling.
 */
#include "FakeFlowenCtrl.h"

#include <cstring>

#include "sdk/pulvex/StreamRecords.h"

namespace kavo {
namespace {
std::string Num(long v) { return std::to_string(v); }
}  // namespace

// The owner's notification comes first, then onDestroy gets a copy of the log; both run while the
// members still exist.
FakeFlowenCtrl::~FakeFlowenCtrl() {
  NotifyDestroyed();
  if (onDestroy) onDestroy(Calls());
}

void FakeFlowenCtrl::Record(std::string line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(std::move(line));
}

// Returns a copy, so the caller can read it while other threads go on recording.
std::vector<std::string> FakeFlowenCtrl::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

void FakeFlowenCtrl::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

long FakeFlowenCtrl::OpenPlayer(const char* name) {
  Record(std::string("OpenPlayer ") + (name ? name : ""));
  return renderId;
}

long FakeFlowenCtrl::SetupDecoder(long type, long rid, const BYTE* param, long len) {
  // The codec name leads both parameter blocks.
  std::string codec = param ? std::string(reinterpret_cast<const char*>(param),
                                          strnlen(reinterpret_cast<const char*>(param), 32))
                            : "";
  // The name ends at the first zero byte or after 32 bytes, so a full field needs no terminator.
  Record("SetupDecoder " + Num(type) + " " + Num(rid) + " " + Num(len) + " " + codec);
  return 0;
}

long FakeFlowenCtrl::InputData(long type, long rid, const BYTE*, long len, const BYTE* info, long infoLen) {
  _FRAME_INFO fi{};
  // Missing or short info leaves the zeroed record, so the line then reads flag=0 ts=0.
  if (info && infoLen >= kFrameInfoSize) memcpy(&fi, info, sizeof fi);
  // The cast drops the fraction: a timestamp of 40.9 is logged as ts=40.
  Record("InputData " + Num(type) + " " + Num(rid) + " " + Num(len) + " flag=" + Num(fi.nFlag) +
         " ts=" + Num(static_cast<long>(fi.dTimestamp)));
  return inputResult;
}

long FakeFlowenCtrl::CloseDecoder(long type, long rid) {
  Record("CloseDecoder " + Num(type) + " " + Num(rid));
  return 0;
}

long FakeFlowenCtrl::ClosePlayer(long rid) {
  Record("ClosePlayer " + Num(rid));
  return 0;
}

long FakeFlowenCtrl::SetSound(long rid, long on) {
  Record("SetSound " + Num(rid) + " " + Num(on));
  return soundResult;
}

long FakeFlowenCtrl::SetZoomMode(long rid, long mode) {
  Record("SetZoomMode " + Num(rid) + " " + Num(mode));
  return 0;
}

void FakeFlowenCtrl::SetShowLastFrame(long value) { Record("SetShowLastFrame " + Num(value)); }

long FakeFlowenCtrl::SnapShot(long rid, long format, const char* prefix) {
  // A null prefix is logged as an empty one, so the line then ends in a space after the format.
  Record("SnapShot " + Num(rid) + " " + Num(format) + " " + (prefix ? prefix : ""));
  return snapshotResult;
}

void FakeFlowenCtrl::SetRecordState(long streamId, long on) {
  Record("SetRecordState " + Num(streamId) + " " + Num(on));
}

long FakeFlowenCtrl::SetFullDisp(long value) {
  Record("SetFullDisp " + Num(value));
  return 0;
}

void FakeFlowenCtrl::ReleaseWithoutWait() { Record("ReleaseWithoutWait"); }
void FakeFlowenCtrl::SetSpeakState(long streamId, long on) { Record("SetSpeakState " + Num(streamId) + " " + Num(on)); }
void FakeFlowenCtrl::Flip(long streamId, long value) { Record("Flip " + Num(streamId) + " " + Num(value)); }
void FakeFlowenCtrl::SetBufferTick(long ms) { Record("SetBufferTick " + Num(ms)); }
void FakeFlowenCtrl::SetBufferCount(long frames) { Record("SetBufferCount " + Num(frames)); }

}  // namespace kavo
