/*
 * Stands in for a player by writing down what it is asked to do instead of doing it. The player
 * operations each turn their name and arguments into one line of text and pass it to Record, which
 * appends it to a list shared under a mutex. Their answers are fixed: 0, or a result field such as
 * renderId or inputResult that is returned as it stands. Calls gives out the list, ClearCalls
 * empties it, and the destructor hands over what has gathered by then.
 */
#include "CFakeFlowenCtrl.h"

#include <cstring>

#include "sdk/pulvex/StreamRecords.h"

namespace kavo {
namespace {
std::string Num(long v) { return std::to_string(v); }
}  // namespace

// The log dies with the object, so a copy goes to onDestroy here, after the destruction notice; an
// unset callback is skipped.
CFakeFlowenCtrl::~CFakeFlowenCtrl() {
  NotifyDestroyed();
  if (onDestroy) onDestroy(Calls());
}

void CFakeFlowenCtrl::Record(std::string line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(std::move(line));
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<std::string> CFakeFlowenCtrl::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

void CFakeFlowenCtrl::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

long CFakeFlowenCtrl::OpenPlayer(const char* name) {
  Record(std::string("OpenPlayer ") + (name ? name : ""));
  return renderId;
}

long CFakeFlowenCtrl::SetupDecoder(long type, long rid, const BYTE* param, long len) {
  // The codec name leads both parameter blocks.
  std::string codec = param ? std::string(reinterpret_cast<const char*>(param),
                                          strnlen(reinterpret_cast<const char*>(param), 32))
                            : "";
  // A null param leaves the codec empty, so the line then ends in a space.
  Record("SetupDecoder " + Num(type) + " " + Num(rid) + " " + Num(len) + " " + codec);
  return 0;
}

long CFakeFlowenCtrl::InputData(long type, long rid, const BYTE*, long len, const BYTE* info, long infoLen) {
  // Starts zeroed, so a missing or short info block is logged as flag=0 ts=0. With type 1, player
  // 7, 1200 bytes, flag 1 and timestamp 40 the line reads "InputData 1 7 1200 flag=1 ts=40".
  _FRAME_INFO fi{};
  if (info && infoLen >= kFrameInfoSize) memcpy(&fi, info, sizeof fi);
  Record("InputData " + Num(type) + " " + Num(rid) + " " + Num(len) + " flag=" + Num(fi.nFlag) +
         " ts=" + Num(static_cast<long>(fi.dTimestamp)));
  return inputResult;
}

long CFakeFlowenCtrl::CloseDecoder(long type, long rid) {
  Record("CloseDecoder " + Num(type) + " " + Num(rid));
  return 0;
}

long CFakeFlowenCtrl::ClosePlayer(long rid) {
  Record("ClosePlayer " + Num(rid));
  return 0;
}

long CFakeFlowenCtrl::SetSound(long rid, long on) {
  Record("SetSound " + Num(rid) + " " + Num(on));
  return soundResult;
}

long CFakeFlowenCtrl::SetZoomMode(long rid, long mode) {
  Record("SetZoomMode " + Num(rid) + " " + Num(mode));
  return 0;
}

void CFakeFlowenCtrl::SetShowLastFrame(long value) { Record("SetShowLastFrame " + Num(value)); }

long CFakeFlowenCtrl::SnapShot(long rid, long format, const char* prefix) {
  Record("SnapShot " + Num(rid) + " " + Num(format) + " " + (prefix ? prefix : ""));
  return snapshotResult;
}

void CFakeFlowenCtrl::SetRecordState(long streamId, long on) {
  Record("SetRecordState " + Num(streamId) + " " + Num(on));
}

long CFakeFlowenCtrl::SetFullDisp(long value) {
  Record("SetFullDisp " + Num(value));
  return 0;
}

void CFakeFlowenCtrl::ReleaseWithoutWait() { Record("ReleaseWithoutWait"); }
void CFakeFlowenCtrl::SetSpeakState(long streamId, long on) {
  Record("SetSpeakState " + Num(streamId) + " " + Num(on));
}
void CFakeFlowenCtrl::Flip(long streamId, long value) { Record("Flip " + Num(streamId) + " " + Num(value)); }
void CFakeFlowenCtrl::SetBufferTick(long ms) { Record("SetBufferTick " + Num(ms)); }
void CFakeFlowenCtrl::SetBufferCount(long frames) { Record("SetBufferCount " + Num(frames)); }

}  // namespace kavo
