#pragma once
// Logins to relay servers: Config/VssInfo.xml read at start-up by the login
// thread, the list of servers waiting for another try with one pass of the
// re-login loop, and Config/RemoteDevInfo.xml, the remote videos shown at
// the last close. A missing file is created with its default text padded
// with NUL bytes to 2048 bytes; a damaged one is left as it is.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "core/CThread.h"
#include "core/Records.h"

class CMsgTarget;

namespace kavo::relay {

// The stored servers, held in secret memory like the server lists.
using VssServerRecords = std::vector<_VSS_NODE_INFO, kavo::SecretAllocator<_VSS_NODE_INFO>>;

// The stored servers; false when the file is missing (then created) or
// does not parse. Passwords are plain in memory, protected in the file.
bool ReadVssInfo(VssServerRecords& servers);

// Writes `text` padded with NUL bytes to 2048 bytes when `path` is missing.
bool CreateConfigFile(const std::string& path, const char* text);
constexpr size_t kDefaultConfigSize = 2048;

// g_lstVssReLogin under g_csVssReLogin: -1 for null, else 0 (Add lists a
// server once, by exact address and port); Remove gives -2 when not listed.
int AddVssReLogin(const _VSS_NODE_INFO* server);
int RemoveVssReLogin(const _VSS_NODE_INFO* server);

// One pass of the re-login loop: every waiting server is tried with its
// address as stored; a positive login id takes it off the list and posts
// WM_VSS_LOGIN_OK with a new record to `notify`.
void VssReLoginPass(CMsgTarget* notify);

// The re-login loop: a pass at once, then one every `periodMs`, looking at
// `stop` every 200 ms.
void RunVssReLogin(CMsgTarget* notify, const std::atomic<bool>& stop, int periodMs);

// One remote video of RemoteDevInfo.xml.
struct RemoteVideo {
  std::string parentIp;
  int parentPort = 0;
  std::string myIp, mac, devName;
};
// Rewrites the file from the shown entries (state 2 or 4) of every server.
bool SaveRemoteVideos(const VssNodeList& servers);
std::vector<RemoteVideo> ReadRemoteVideos();

}  // namespace kavo::relay

// The start-up login thread: logs into every server of VssInfo.xml and
// posts WM_VSS_LOGIN_OK (record, 0) or WM_VSS_LOGIN_FAILED (record) for
// each, then WM_VSS_LOGIN_OK (0, 1).
class CKavo2Login : public CThread {
 public:
  CKavo2Login() = default;
  ~CKavo2Login() override;
  void SetNotifyWnd(CMsgTarget* wnd) { m_pNotify = wnd; }
  DWORD Run() override;

 private:
  CMsgTarget* m_pNotify = nullptr;
};
