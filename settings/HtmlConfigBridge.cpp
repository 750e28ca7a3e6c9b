/*
 * Carries requests from a page's elements to a device and writes the answers back. A trigger reads
 * the parameter elements, a worker method checks them and acts, and the result goes into a result
 * element or into a script call. The device list is shared with other code and is read only under
 * g_csDevInfo.
 */
#include "settings/HtmlConfigBridge.h"

#include <cstdlib>
#include <mutex>

#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sys/TextCodec.h"

namespace {

bool KnownDevice(long id) {
  std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
  for (const DevInfo& d : g_lstDevInfo)
    if (d.MirtelId == id) return true;
  return false;
}

}  // namespace

// The sign is skipped before counting, so "-12" has two digits and "+" alone has none and fails.
// Nine digits at most keep the value within a 32-bit long, so strtol cannot overflow. On failure
// *value is left as it was.
bool ParseDecimalId(const std::string& text, long* value) {
  size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const size_t digits = text.size() - i;
  if (digits == 0 || digits > 9) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  *value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

void HtmlConfigBridge::OnDeviceMessage() {
  if (!m_doc) return;
  const int result = SendDeviceMessage(Get("__DevId__"), Get("__MsgType__"), Get("__MsgCode__"), Get("__MsgStatus__"),
                                       Get("__MsgXml__"));
  // kNoResult means the answer element is already filled, and writing here would overwrite it.
  if (result != kNoResult) Set("__ActionResult__", std::to_string(result));
}

int HtmlConfigBridge::SendDeviceMessage(const std::string& devId, const std::string& type, const std::string& code,
                                        const std::string& status, const std::string& xml) {
  long id = 0, number = 0;
  const bool idOk = ParseDecimalId(devId, &id), codeOk = ParseDecimalId(code, &number);
  if (type == "STOP_STREAM") return StopStream(id, number);
  // This query is for the program itself, not a device, so it is answered before the known-device
  // check. For "LanguageIsEnglish" the answer is "1" when g_nLanguage is 1, otherwise "0"; other
  // names give an empty text.
  if (devId == "0" && type == "GET_CONFIG" && code == "0" && status == "0") {
    Set("__ActionResult__", xml == "LanguageIsEnglish" ? (g_nLanguage == 1 ? "1" : "0") : "");
    return kNoResult;
  }
  if (!idOk || !codeOk || !KnownDevice(id)) {
    // The precision in the format cuts each page-supplied text to 32 bytes in the log.
    WriteLog(3, "CSettingLongDlg::SendDeviceMessage: refused (device id \"%.32s\", code \"%.32s\").", devId.c_str(),
             code.c_str());
    return kRefused;
  }
  // The control is fetched at each call because it may not exist yet; without it the result is 0.
  IMirtelCtrl* ctrl = m_ctrl ? m_ctrl() : nullptr;
  if (!ctrl) return 0;
  return static_cast<int>(ctrl->WriteAUXStringEx(id, type.c_str(), number, 0, xml.c_str()));
}

void HtmlConfigBridge::OnStartPlay() {
  if (!m_doc) return;
  // OnInviteEvent runs inside this call, so the page's script sees the event before the result
  // element is filled.
  const int result = InviteVideo(Get("__InviteVideoId__"), Get("__InviteStreamType__"), Get("__InviteVideoPort__"),
                                 Get("__InviteGroupType__"));
  Set("__InviteVideoResult__", std::to_string(result));
}

// The page starts the video itself from the address and login it is given;
// the password field stays empty, so no device secret reaches script.
int HtmlConfigBridge::InviteVideo(const std::string& videoId, const std::string& streamType,
                                  const std::string& /*videoPort*/, const std::string& /*groupType*/) {
  long id = 0;
  if (!ParseDecimalId(videoId, &id)) {
    WriteLog(3, "CSettingLongDlg::InviteVideo: refused (video id \"%.32s\").", videoId.c_str());
    return 0;
  }
  // Texts are gathered under the lock and sent after it is released, so page script never runs
  // while the device list is held. Each has five CR LF separated fields, the fourth empty.
  std::vector<std::string> texts;
  {
    std::lock_guard<std::recursive_mutex> lock(g_csDevInfo);
    for (const DevInfo& d : g_lstDevInfo)
      if (d.MirtelId == id)
        texts.push_back(kavo::FieldText(d.IPAddr) + "\r\n" + std::to_string(d.VideoPort) + "\r\n" +
                        kavo::FieldText(d.LoginName) + "\r\n" + "\r\n" + streamType);
  }
  // An unknown id gives no texts and so no script call; the return value is 0 either way.
  for (const std::string& text : texts) NotifyInviteEvent(kInviteEvent, text);
  return 0;
}

void HtmlConfigBridge::NotifyInviteEvent(int event, const std::string& text) {
  if (event == kInviteEvent) CallScript("OnInviteEvent", {std::to_string(event), text});
}

bool HtmlConfigBridge::CallScript(const std::string& function, const std::vector<std::string>& args) {
  return m_doc && m_doc->CallFunction(function, args);
}
