#include "live/DevAlarmBlock.h"

#include <cstring>
#include <string_view>

#include "sys/TextCodec.h"

bool DecodeDevAlarmBlock(const void* data, size_t length, _DEV_ALARM_INFO& out) {
  if (!data || length < sizeof out) return false;
  std::memcpy(&out, data, sizeof out);
  const std::string_view text(out.szText, strnlen(out.szText, sizeof out.szText));
  // Zero-filled to the end, so equal alarms compare equal byte for byte.
  char clean[sizeof out.szText] = {};
  kavo::CopyField(clean, text);
  std::memcpy(out.szText, clean, sizeof clean);
  return true;
}
