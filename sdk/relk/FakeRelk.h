/*
 * Takes the place of the real engine behind the Relk_ functions for as long as the object lives. A
 * test creates it, sets the public result fields, runs the code under test and then reads what
 * arrived through Calls, Asks and Answers. The result fields are plain members that the test
 * writes without a lock, so they are best set before other threads start calling.
 */
#pragma once
// A relay SDK for callers' tests: records every call as text, counts the
// blocks returned through Relk_Delete and answers logins from a table.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/relk/IRelk.h"

namespace kavo::relk {

// Use one at a time: there is a single installed pointer, and the end of any fake clears it, even
// if another was created later. The replay and download callback setters are not overridden, so
// they fall to the empty defaults of IRelk and leave no record.
class FakeRelk : public IRelk {
 public:
  // The members are already built when the constructor body runs, so a call that arrives right
  // after the install finds them ready.
  FakeRelk() { InstallRelk(this); }
  // Uninstalls before the members go. It does not wait for a call already under way on another
  // thread, so such threads must have stopped by then.
  ~FakeRelk() override { InstallRelk(nullptr); }

  std::vector<std::string> Calls() const;
  bool Called(const std::string& prefix) const;
  // By the kinds in Relk.h, index 1 counts the blocks and index 2 the arrays or texts they point
  // to.
  int deletes[3] = {0, 0, 0};              // by kind
  // Give entries a non-zero id: one mapped to 0 would report an accepted verdict and yet return
  // the id of a failed login.
  std::map<std::string, intptr_t> logins;  // "ip:port" -> login id (missing: 0)
  int inviteListResult = 1;
  int32_t loginRefusal = kRelkLoginRefused;  // the verdict on a login the table does not hold
  // The one answer for all login ids; asking for it leaves no line in Calls.
  bool innerIp = true;
  // Every accepted video gets this same handle, so lines of two videos differ by key, stream and
  // channel, not by handle.
  intptr_t relayHandle = 7;
  // An entry holds raw bytes; its size divided by kRelkDevItemSize gives the number of items.
  std::vector<std::vector<char>> servedLists;  // every RspDeviceList array, by value

  void SetMsgWnd(CMsgTarget*) override { Record("SetMsgWnd"); }
  void SetGetUserIdCallback(RelkGetUserIdCallback, void*) override { Record("SetGetUserIdCallback"); }
  void SetForwardGuardCallback(RelkForwardGuardCallback, void*) override { Record("SetForwardGuardCallback"); }
  void Delete(void* block, int kind) override;
  int StartRelk(const char* ip, int port, int videos, int users) override;
  void StopRelk() override { Record("StopRelk"); }
  int ModifyChannelCount(int videos, int users) override;
  void RspDeviceList(int result, LPARAM requestId, const _RELK_DEV_ITEM* items, int count) override;
  intptr_t RspDeviceVideo(int result, const char* key, int stream, int channel, int word3, LPARAM requestId,
                          const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) override;
  void ReportAVData(intptr_t relay, const char* key, int stream, int channel, int media, const BYTE*, int length,
                    const _FRAME_INFO*) override;
  void CloseDeviceVideo(intptr_t relay, int reason) override;
  void ReportDeviceState(const char* key, int channel, int state) override;
  void NotifyUpdateDeviceList() override { Record("NotifyUpdateDeviceList"); }
  int ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO*) override;
  void RspInvitePreset(const char* key, int stream, int channel, const char* presets) override;
  intptr_t Login(const char* ip, int port, const char* user, const char* password, int32_t* verdict = nullptr) override;
  void LoginOut(intptr_t id) override;
  int InviteDeviceList(intptr_t id) override;
  bool IsInnerIp(intptr_t) override { return innerIp; }
  void InviteDeviceVideo(intptr_t id, const char* key, int stream, int channel) override;
  void InviteCloseDeviceVideo(intptr_t id, const char* key, int stream, int channel) override;
  void SetRealDataCallback(RelkRealDataCallback, const char* key, int stream, int channel, void* user) override;
  void InvitePreset(intptr_t id, const char* key, int stream, int channel) override;
  int SetPtzDirection(intptr_t id, const char* key, int stream, int channel, int code, int pan, int tilt) override;
  int SetPtzPreset(intptr_t id, const char* key, int stream, int channel, const char* command) override;
  int SetPtzAdvance(intptr_t id, const char* key, int stream, int channel, int code) override;
  // Recordings requests: kept whole (message number and body), sent when askResult is set.
  bool AskServer(intptr_t id, uint16_t type, const std::string& body) override;
  struct Ask {
    intptr_t login;
    uint16_t type;
    std::string body;
  };
  std::vector<Ask> Asks() const;
  // While false, callers are told that the request did not go out, though it is still listed in
  // Asks.
  bool askResult = false;
  // Recordings answers to peers, with the thread that gave each.
  void AnswerPeer(int link, LPARAM id, uint16_t type, const std::string& body, bool ends, bool droppable) override;
  struct Answer {
    int link;
    LPARAM id;
    uint16_t type;
    std::string body;
    std::thread::id thread;
  };
  std::vector<Answer> Answers() const;

 private:
  void Record(const std::string& call);
  // Mutable so that the const readers can lock it too.
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::vector<Ask> m_asks;
  std::vector<Answer> m_answers;
};

}  // namespace kavo::relk
