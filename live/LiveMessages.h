#pragma once
// Payloads of the messages that the stream sessions and the device-control
// sink post (the numbers are in core/WindowMessages.h). Each payload travels
// as the message's owned block (PostOwnedMessage), so the message layer frees
// it after the handler ran or when the target is gone; handlers read it with
// MsgPayload<T>(lParam) and never free it themselves.
//
//  WM_DEV_CONNECT_STATUS 6326  wParam code        payload DevConnectStatusMsg
//  WM_DEV_ALARM          6424  wParam 0           payload DevAlarmMessage (core)
//  WM_PTZ_RESPONSE       6524  wParam non-zero    payload PtzResponseMsg
//  WM_AUX_RESPONSE_TEXT  6334  wParam id          payload LiveTextMsg
//  WM_NVR_CHANNEL_COUNT  6329  wParam id          payload LiveTextMsg
//  WM_DEV_DOWNLOAD_PROGRESS 6926 wParam id        payload LiveTextMsg
//  WM_REMOTE_RECFILE_RESPONSE 6124 / WM_NVR_RECFILE_RESPONSE 6129
//                              wParam id          payload LiveTextMsg
//  WM_MAINT_AUX_RESPONSE 6224  wParam 1012/1014   payload MaintAuxResponseMsg
//                              wParam 1002, 20001, 20002: lParam the id (plain)
//  WM_DEV_STATUS_RESPONSE 6324, WM_DEV_FILE_TRANSFER 6924: wParam id, lParam type (plain)
//  WM_STORAGE_FORMAT_RESULT 6724, WM_STORAGE_UNMOUNT_RESULT 6824: wParam result, lParam id (plain)
//  WM_TALK_PARAM_CHANGED 5024  wParam stream id, lParam 0 (plain)
#include <string>

// A device went on- or offline (5 online; 6 and 75 offline; 63..75 states).
struct DevConnectStatusMsg {
  std::string DevId;  // the whole id, never cut
  long nCode = 0;
};

// A PTZ answer. nMirtelId is set by the device-control sink, DevId by a
// stream session; the text is GBK.
struct PtzResponseMsg {
  long nMirtelId = 0;
  std::string DevId;
  std::string text;
};

// A GBK text that a device reported.
struct LiveTextMsg {
  std::string text;
};

// The reply to a system-version request (codes 1012, 1014).
struct MaintAuxResponseMsg {
  long nMirtelId = 0;
  long nCodeWord = 0;
  std::string text;
};
