#pragma once
// Every window message number of the program. Each number is unique: where
// two subsystems once shared one (7024, 7025) the later ones were moved to
// free numbers so a handler can never mistake one message for another.
#include "sys/WinTypes.h"

enum : UINT {
  WM_CLOSE = 0x0010,
  WM_USER_BASE = 1024,
  WM_WORKER_DONE = 1025,
  WM_ONVIF_DEVSTATE = 1026,
  WM_ONVIF_REMOVE_DEV = 1027,
  WM_REFRESH_DEVTREE = 1034,
  WM_REFRESH_DEVSTATUS = 1035,
  WM_RECORD_NOTICE = 1036,        // the recording threads have a text for the operator
  WM_MANUAL_RECORD_ENDED = 1037,  // an operator's recording could not be written (wParam: stream id)
  WM_REFRESH_TREE_STATE = 3033,
  WM_TALK_PARAM_CHANGED = 5024,
  WM_TIMEBAR_DBLCLK = 6024,
  WM_REMOTE_RECFILE_RESPONSE = 6124,
  WM_NVR_RECFILE_RESPONSE = 6129,
  WM_MAINT_AUX_RESPONSE = 6224,
  WM_DEV_STATUS_RESPONSE = 6324,
  WM_DEV_CONNECT_STATUS = 6326,
  WM_NVR_CHANNEL_COUNT = 6329,
  WM_AUX_RESPONSE_TEXT = 6334,
  WM_DEV_ALARM = 6424,
  WM_PTZ_RESPONSE = 6524,
  WM_PTZ_KEYBOARD_DATA = 6525,  // a serial PTZ keyboard's command text, from its reader thread
  WM_ALARM_ACT_SHOW = 6624,
  WM_STORAGE_FORMAT_RESULT = 6724,
  WM_STORAGE_UNMOUNT_RESULT = 6824,
  WM_DEV_FILE_TRANSFER = 6924,
  WM_DEV_DOWNLOAD_PROGRESS = 6926,
  WM_VSS_LOGIN_OK = 6934,
  WM_VSS_LOGIN_FAILED = 6936,
  WM_PATROL_ADD_WATCH = 7024,
  WM_DLOAD_SESSION_END = 7025,
  WM_REPLAYBYDATE_SESSION_END = 7026,
  WM_STARTTHREAD_EXIT = 7027,
  WM_REPLAY_SESSION_END = 7028,     // shared 7024 with the tour message
  WM_TIMEBAR_CHANGED = 7029,        // shared 7024 with the tour message
  WM_PLAYER_REINIT = 7030,          // shared 7025 with the download end
  WM_ONVIF_ADDRESS_CHECKED = 7031,  // the check of an ONVIF camera added by its address is done
  WM_UDPLOGIN_STATE = 8024,
  WM_UDPLOGIN_ALARM = 8025,
  WM_RELK_FIRST = 9024,  // the relay SDK's messages run 9024..9088
  WM_RELK_LAST = 9088,
  WM_REPORT_CHECK_CHANGED = 0xA710,
};
