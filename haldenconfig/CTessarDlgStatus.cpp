// The container's status events: the SDK thread copies and posts, the
// user-interface thread keeps the records.
#include <cstring>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/CMaintainConfigDlg.h"
#include "haldenconfig/CTessarDlg.h"

namespace halden {

namespace {
// Types 14 to 17 are handled as one inclusive range. A type that is none of these values falls
// through OnStatusEvent without changing a record or a counter.
enum {
  kLoginOk = 4,
  kLoginFailed = 5,
  kTransferFirst = 14,
  kTransferLast = 17,
  kMediaStopped = 28,
  kChannelCount = 50,
  kOnlineMap = 51,
};
}

// OnChannelCount also calls this, from the user-interface thread, to queue a map of its own. The
// text is copied into the block, so the handler does not depend on the caller's buffer. Null data
// leaves the payload empty, which OnOnlineMap takes as "keep the map already held".
int CTessarDlg::StatusEventCallBack(int handle, int type, const char* data, void* user) {
  auto* self = static_cast<CTessarDlg*>(user);
  if (!self || !self->m_bWindowAlive) return -1;
  auto block = std::make_unique<StatusEventBlock>();
  block->handle = handle;
  block->type = type;
  if (data) block->payload.assign(data, strnlen(data, StatusEventBlock::kPayloadLimit));
  return PostOwnedMessage(self, WM_SDK_STATUS_EVENT, 0, std::move(block)) ? 0 : -1;
}

LRESULT CTessarDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SDK_STATUS_EVENT: OnStatusEvent(*reinterpret_cast<const StatusEventBlock*>(lParam)); break;
    // Command and handle must both match: after a new login an answer that carries the old handle
    // leaves the timers running.
    case WM_CFG_ANSWER_ARRIVED:
      // A late answer of another request does not end the wait for this one.
      if (CommandOf(static_cast<int>(lParam)) == m_nReqCmd && static_cast<int>(wParam) == m_nReqHandle)
        StopRequestTimers();
      break;
    default: break;
  }
  return 0;
}

// The kind must be tested too, because OnOnlineMap gives the channel records the same handle as
// their recorder. Null when no recorder record holds the handle.
CDevInfo* CTessarDlg::FindRecorder(int handle) {
  for (auto& [key, dev] : m_mapDevInfo)
    if (dev->nKind == 1 && dev->nLoginHandle == handle) return dev.get();
  return nullptr;
}

void CTessarDlg::OnStatusEvent(const StatusEventBlock& block) {
  if (block.type >= kTransferFirst && block.type <= kTransferLast) {
    if (CConfigPage* maintain = Page(kPageMaintain)) {
      PostMessage(maintain, WM_CFG_TRANSFER_STATUS, static_cast<WPARAM>(block.type));
      CMaintainConfigDlg::ClearBusyFor(block.handle);
    }
  }
  switch (block.type) {
    case kLoginOk:
    case kLoginFailed:
      // The recorder's record sorts before its channels; the scan ends at
      // the first channel record of the session.
      for (auto& [key, dev] : m_mapDevInfo) {
        // The state is written before the kind is tested, so the first channel record met takes it
        // as well; the channels after it wait for an online map.
        if (dev->nLoginHandle != block.handle) continue;
        dev->nLoginState = block.type == kLoginOk ? 1 : -1;
        if (dev->nKind == 2) break;
      }
      ++m_loginStatusSignals;
      break;
    case kMediaStopped: ++m_stopMediaSignals; break;
    case kChannelCount: OnChannelCount(block.handle, block.payload); break;
    case kOnlineMap: OnOnlineMap(block.handle, block.payload); break;
    default: break;
  }
}

// Fills in the channels once per record: after a count above zero later counts are ignored, while
// a count of zero leaves the way open for another.
void CTessarDlg::OnChannelCount(int handle, const std::string& text) {
  CDevInfo* recorder = FindRecorder(handle);
  if (!recorder || recorder->nChannelCount > 0) return;
  const int count = ParseChannelCount(text);
  recorder->nChannelCount = count;
  for (int i = 0; i < count; ++i) {
    auto channel = std::make_unique<CDevInfo>();
    channel->szAddress = recorder->szAddress;
    channel->nPort = recorder->nPort;
    channel->szUser = recorder->szUser;
    channel->szPassword = recorder->szPassword;
    channel->nKind = 2;
    channel->nChannel = i;
    // Filed without the login handle, which OnOnlineMap copies from the recorder when the map
    // queued below is handled.
    FileRecord(ChannelKey(recorder->szAddress, i), std::move(channel));
  }
  recorder->szOnlineMap.assign(static_cast<size_t>(std::min(count, kOnlineMapChannels)), '1');
  // Comes back as a message of its own, as the recorder's own map would.
  StatusEventCallBack(handle, kOnlineMap, recorder->szOnlineMap.c_str(), this);
  recorder->nLoginState = count > 0 ? 1 : 0;
}

void CTessarDlg::OnOnlineMap(int handle, const std::string& text) {
  CDevInfo* recorder = FindRecorder(handle);
  if (!recorder || recorder->nChannelCount < 1 || recorder->nChannelCount > kOnlineMapChannels) return;
  const int count = recorder->nChannelCount;
  if (!text.empty()) recorder->szOnlineMap = OnlineMapFromText(text, count);
  for (int i = 0; i < count; ++i) {
    auto it = m_mapDevInfo.find(ChannelKey(recorder->szAddress, i));
    if (it == m_mapDevInfo.end()) continue;
    it->second->nLoginHandle = recorder->nLoginHandle;
    // Past the end of the map a channel is offline. With four channels and the map "101", channels
    // 0 and 2 get 1, channels 1 and 3 get 0.
    it->second->nLoginState = i < static_cast<int>(recorder->szOnlineMap.size()) && recorder->szOnlineMap[i] == '1';
  }
  ++m_loginStatusSignals;
}

}  // namespace halden
