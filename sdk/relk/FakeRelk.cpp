/*
 * Writes calls down as lines of the form "Name(arg,arg)" and answers them from values a test has
 * set, with no network behind it. The overrides build their text with the small helpers and pass
 * it to Record, which appends it to one shared list; request and answer bodies go whole into lists
 * of their own. One mutex guards these lists, and the readers hand out copies, so a test may look
 * while other threads still call. The mutex is not recursive, so a method that also needs it calls
 * Record first and locks afterwards.
 */
#include "sdk/relk/FakeRelk.h"

#include <cstring>

namespace kavo::relk {
namespace {

// The comma depends on whether the text so far is empty, not on the position. An empty first part
// therefore leaves no comma ("" and "5" give "5"), while a later empty part keeps its comma ("a"
// and "" give "a,").
std::string Args(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}
// Building a std::string from null is undefined, so null gets a text of its own, which also keeps
// it apart from an empty string in the record.
std::string S(const char* text) { return text ? text : "(null)"; }
std::string N(long long v) { return std::to_string(v); }

}  // namespace

// Takes m_mutex itself: a caller that already holds it would deadlock.
void FakeRelk::Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(call);
}

std::vector<std::string> FakeRelk::Calls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

// Searches a snapshot of the list. The prefix should reach to the bracket where names overlap:
// "Login" also matches "LoginOut(7)", "Login(" does not.
bool FakeRelk::Called(const std::string& prefix) const {
  for (const std::string& c : Calls())
    if (c.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// The text line and the Ask are stored under two separate locks, so another thread can see the
// line in Calls before the request is in Asks. The request is kept whatever askResult says.
bool FakeRelk::AskServer(intptr_t id, uint16_t type, const std::string& body) {
  Record("AskServer(" + Args({N(id), N(type)}) + ")");
  std::lock_guard<std::mutex> lock(m_mutex);
  m_asks.push_back({id, type, body});
  return askResult;
}

// Leaves no line in Calls; the answer is found through Answers only. The thread id is that of the
// caller, so a test can check which thread served the peer.
void FakeRelk::AnswerPeer(int link, LPARAM id, uint16_t type, const std::string& body, bool, bool) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answers.push_back({link, id, type, body, std::this_thread::get_id()});
}

std::vector<FakeRelk::Answer> FakeRelk::Answers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_answers;
}

std::vector<FakeRelk::Ask> FakeRelk::Asks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_asks;
}

// A kind outside 0..2 is not counted, but its block is freed all the same.
void FakeRelk::Delete(void* block, int kind) {
  if (kind >= 0 && kind < 3) ++deletes[kind];
  FreeBlock(block);
}

int FakeRelk::StartRelk(const char* ip, int port, int videos, int users) {
  Record("StartRelk(" + Args({S(ip), N(port), N(videos), N(users)}) + ")");
  return 1;
}

int FakeRelk::ModifyChannelCount(int videos, int users) {
  Record("ModifyChannelCount(" + Args({N(videos), N(users)}) + ")");
  return 1;
}

void FakeRelk::RspDeviceList(int result, LPARAM requestId, const _RELK_DEV_ITEM* items, int count) {
  Record("RspDeviceList(" + Args({N(result), N(requestId), N(count)}) + ")");
  std::vector<char> copy;
  // The array belongs to the caller, so its bytes are copied here. With null items or a count of 0
  // or less the copy stays empty and is still stored, which keeps one entry in servedLists for
  // each call.
  if (items && count > 0)
    copy.assign(reinterpret_cast<const char*>(items), reinterpret_cast<const char*>(items) + kRelkDevItemSize * count);
  std::lock_guard<std::mutex> lock(m_mutex);
  servedLists.push_back(std::move(copy));
}

intptr_t FakeRelk::RspDeviceVideo(int result, const char* key, int stream, int channel, int word3, LPARAM requestId,
                                  const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  Record("RspDeviceVideo(" +
         Args({N(result), S(key), N(stream), N(channel), N(word3), N(requestId), video ? "video" : "-",
               audio ? "audio" : "-"}) +
         ")");
  // Only result 0 opens a relay: with the default relayHandle it returns 7, and for result 1 it
  // returns 0.
  return result == 0 ? relayHandle : 0;
}

// Of the media data only the length is noted; the bytes and the frame info are dropped.
void FakeRelk::ReportAVData(intptr_t relay, const char* key, int stream, int channel, int media, const BYTE*,
                            int length, const _FRAME_INFO*) {
  Record("ReportAVData(" + Args({N(relay), S(key), N(stream), N(channel), N(media), N(length)}) + ")");
}

void FakeRelk::CloseDeviceVideo(intptr_t relay, int reason) {
  Record("CloseDeviceVideo(" + Args({N(relay), N(reason)}) + ")");
}

void FakeRelk::ReportDeviceState(const char* key, int channel, int state) {
  Record("ReportDeviceState(" + Args({S(key), N(channel), N(state)}) + ")");
}

int FakeRelk::ReportAlarmInfo(const char* key, int channel, const _DEV_ALARM_INFO*) {
  Record("ReportAlarmInfo(" + Args({S(key), N(channel)}) + ")");
  return 0;
}

void FakeRelk::RspInvitePreset(const char* key, int stream, int channel, const char* presets) {
  Record("RspInvitePreset(" + Args({S(key), N(stream), N(channel), S(presets)}) + ")");
}

intptr_t FakeRelk::Login(const char* ip, int port, const char* user, const char* password, int32_t* verdict) {
  // The password itself stays out of the record: a non-empty one shows as a fixed word, a null or
  // empty one as an empty last field.
  Record("Login(" + Args({S(ip), N(port), S(user), password && *password ? "<password>" : ""}) + ")");
  std::lock_guard<std::mutex> lock(m_mutex);
  // The table decides by address and port alone; user and password play no part in the verdict.
  auto it = logins.find(S(ip) + ":" + N(port));
  if (verdict) *verdict = it == logins.end() ? loginRefusal : kRelkLoginAccepted;
  return it == logins.end() ? 0 : it->second;
}

void FakeRelk::LoginOut(intptr_t id) { Record("LoginOut(" + N(id) + ")"); }

// Nothing but the number comes back: no list message follows, so a test that needs one has to
// deliver it itself.
int FakeRelk::InviteDeviceList(intptr_t id) {
  Record("InviteDeviceList(" + N(id) + ")");
  return inviteListResult;
}

void FakeRelk::InviteDeviceVideo(intptr_t id, const char* key, int stream, int channel) {
  Record("InviteDeviceVideo(" + Args({N(id), S(key), N(stream), N(channel)}) + ")");
}

void FakeRelk::InviteCloseDeviceVideo(intptr_t id, const char* key, int stream, int channel) {
  Record("InviteCloseDeviceVideo(" + Args({N(id), S(key), N(stream), N(channel)}) + ")");
}

// The callback is not kept, so the fake never calls it. The last word tells only whether `user`
// was null.
void FakeRelk::SetRealDataCallback(RelkRealDataCallback, const char* key, int stream, int channel, void* user) {
  Record("SetRealDataCallback(" + Args({S(key), N(stream), N(channel), user ? "player" : "none"}) + ")");
}

void FakeRelk::InvitePreset(intptr_t id, const char* key, int stream, int channel) {
  Record("InvitePreset(" + Args({N(id), S(key), N(stream), N(channel)}) + ")");
}

// The text has the code before pan and tilt, as in the parameters, whereas _RELK_PTZ_REQ holds
// nCode last.
int FakeRelk::SetPtzDirection(intptr_t id, const char* key, int stream, int channel, int code, int pan, int tilt) {
  Record("SetPtzDirection(" + Args({N(id), S(key), N(stream), N(channel), N(code), N(pan), N(tilt)}) + ")");
  return 0;
}

int FakeRelk::SetPtzPreset(intptr_t id, const char* key, int stream, int channel, const char* command) {
  Record("SetPtzPreset(" + Args({N(id), S(key), N(stream), N(channel), S(command)}) + ")");
  return 0;
}

int FakeRelk::SetPtzAdvance(intptr_t id, const char* key, int stream, int channel, int code) {
  Record("SetPtzAdvance(" + Args({N(id), S(key), N(stream), N(channel), N(code)}) + ")");
  return 0;
}

}  // namespace kavo::relk
