// The main window serving relay peers beyond live video: PTZ requests for
// this client's devices. A request names a device by key and channel; only
// keys with this client's MAC are served, and nothing is answered directly.
#include <cstring>

#include "app/CLumoraDlg.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "live/DevicePtz.h"
#include "platform/RelayDevList.h"
#include "ptz/PeerPtzTexts.h"
#include "ptz/PtzCommands.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/relk/Relk.h"

namespace {

// Returns the SDK's block however a handler leaves.
struct OwnedBlock {
  void* block;
  ~OwnedBlock() {
    if (block) Relk_Delete(block, 1);
  }
};

// The command rule: the first record of the key's address that is not a
// numbered video server, or a video server's record whose number after the
// last '-' is the channel.
DevInfo* FindCommandDevice(const std::string& ip, int channel) {
  for (DevInfo& dev : g_lstDevInfo) {
    if (ip != dev.IPAddr) continue;
    if (dev.DevType != DEV_TYPE_DVS) return &dev;
    if (kavo::relay::NumberAfterLastDash(dev.DevName) == channel) return &dev;
  }
  return nullptr;
}

void SendOverDeviceControl(const DevInfo& dev, const std::string& text) {
  if (dev.pMirtelCtrl) dev.pMirtelCtrl->SendPtzCmd(dev.MirtelId, text.c_str());
}

}  // namespace

DevInfo* CLumoraDlg::FindPeerCommandDevice(const char* key, int channel) {
  std::string mac, ip;
  if (!kavo::relay::SplitDevKey(key, mac, ip) || mac != m_szLocalMac) return nullptr;
  return FindCommandDevice(ip, channel);
}

LRESULT CLumoraDlg::OnRelkReqPtzDirection(_RELK_PTZ_REQ* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  if (DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel))
    SendOverDeviceControl(*dev, ptz::PeerDirectionText(request->nCode, request->nPan, request->nTilt));
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqPresetList(_RELK_KEY_REQ* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // The device's answer comes back as a PTZ response, which the PTZ panel hands to the peer.
  if (DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel))
    SendOverDeviceControl(*dev, ptz::kPresetListRequest);
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqPtzPreset(_RELK_PRESET_BLOCK* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel);
  if (!dev) return 0;
  // The SDK ends the peer's text inside its field; strnlen keeps it there.
  const std::string text(request->szText, strnlen(request->szText, sizeof request->szText));
  live::SendPtzText(*dev, dev, live::WrapForRecorderChannel(*dev, text));
  return 0;
}

LRESULT CLumoraDlg::OnRelkReqPtzAdvance(_RELK_PTZ_REQ* request) {
  OwnedBlock owned{request};
  if (!request) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  // The advanced request carries its code in the first speed word.
  if (DevInfo* dev = FindPeerCommandDevice(request->szKey, request->nChannel)) MakeImageCmdXml(dev, request->nPan);
  return 0;
}

void CLumoraDlg::MakeImageCmdXml(DevInfo* dev, int code) {
  if (dev) SendOverDeviceControl(*dev, ptz::PeerAdvancedText(code));
}
