/*
 * Turns device alarm codes into string ids, finds the device an alarm key names, and packs key and
 * block into one owned message for posting. The functions share no mutable state.
 */
#include "live/DevAlarm.h"

#include <cstring>
#include <memory>

#include "core/WindowMessages.h"
#include "sys/MsgTarget.h"

namespace {

// Camera and video-server codes 1..24 (0 and 26 are ignored, 25 by state).
const UINT kCameraText[] = {0,   403, 404, 405, 406, 407, 408, 409, 410, 411, 412,  413, 414,
                            415, 416, 417, 418, 419, 420, 421, 422, 426, 427, 1419, 1420};
// Recorder codes 1..14 (0 and 9 are ignored).
const UINT kRecorderText[] = {0, 428, 429, 430, 431, 432, 433, 434, 435, 0, 436, 437, 438, 439, 444};

template <size_t N>
UINT Lookup(const UINT (&table)[N], int code) {
  // The sign test comes before the cast, which would turn -1 into a huge index. Recorder code 14
  // gives 444, while 15 is past the table and gives 0.
  return code >= 0 && static_cast<size_t>(code) < N ? table[code] : 0;
}

}  // namespace

UINT DevAlarmTextId(int devType, int alarmType, int state) {
  // Recorders are handled first, so their code 25 yields 0, not the camera pair below.
  if (devType == DEV_TYPE_NVR) return Lookup(kRecorderText, alarmType);
  if (alarmType == 25) return state != 0 ? 1086 : 1087;
  return Lookup(kCameraText, alarmType);
}

DevInfo* FindAlarmDevice(DevInfoList& devices, const _DEV_ALARM_SRC& key) {
  for (DevInfo& dev : devices) {
    switch (key.nKind) {
      case _DEV_ALARM_SRC::byMirtelId:
        if (dev.MirtelId == key.nMirtelId) return &dev;
        break;
      case _DEV_ALARM_SRC::byDevId:
        // Bounded by the key's array, so a key that fills it needs no terminator.
        if (std::strncmp(dev.DevId, key.szDevId, sizeof key.szDevId) == 0) return &dev;
        break;
      case _DEV_ALARM_SRC::byOnvifAddress:
        if (dev.OnvifDev == 1 && std::strncmp(dev.IPAddr, key.szIPAddr, sizeof key.szIPAddr) == 0) return &dev;
        break;
      default: return nullptr;
    }
  }
  return nullptr;
}

BOOL PostDevAlarm(CMsgTarget* target, const _DEV_ALARM_SRC& key, const void* block, size_t length,
                  unsigned long count) {
  auto msg = std::make_unique<DevAlarmMessage>();
  std::memset(msg.get(), 0, sizeof(DevAlarmMessage));
  msg->src = key;
  // Clamps where unsigned long is 64 bits: 4294967296 becomes 4294967295 rather than wrapping to
  // 0.
  msg->nCount = static_cast<uint32_t>(count > 0xFFFFFFFFul ? 0xFFFFFFFFul : count);
  // Copies the smaller of the two sizes; after 100 bytes the other 76 stay zero from the memset.
  if (block) std::memcpy(&msg->info, block, length < sizeof msg->info ? length : sizeof msg->info);
  return PostOwnedMessage(target, WM_DEV_ALARM, 0, std::move(msg));
}
