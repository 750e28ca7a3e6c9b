/*
 * Decides what becomes of one alarm without touching widgets or settings; the caller passes the
 * filter flag in and acts on the returned decision. Local and remote alarms take the same steps:
 * time check, online filter, code lookup, then Accept fills the shared fields. Each refusal
 * returns early with accepted still false, and badTime tells a bad date from the silent refusals.
 * The log entry leaves here without its alarmInfo text, which the list pane adds before queueing
 * it.
 */
#include "alarms/AlarmIntake.h"

#include <cctype>
#include <cstring>

namespace {

bool Filtered(const _DEV_ALARM_INFO& info, bool filterOnline) {
  return filterOnline && (info.nAlarmType == 1 || info.nAlarmType == 2);
}

void Accept(AlarmDecision& d, const AlarmCodeInfo& code, const _DEV_ALARM_INFO& info) {
  d.accepted = true;
  d.typeStringId = code.stringId;
  d.soundTimer = code.soundTimer;
  d.timeText = AlarmTimeText(info);
  d.log.dateTime = AlarmEpoch(info);
  d.log.type = info.nAlarmType;
}

}  // namespace

std::string AlarmDeviceText(const DevInfo& dev, const _DEV_ALARM_INFO& info) {
  const std::string base = dev.nPltDev == 1 ? dev.DevId : dev.IPAddr;
  // nChannel counts from 0 and the text from 1, so channel 2 reads ":channel_3". A negative
  // channel leaves the bare device text.
  if (dev.DevType == DEV_TYPE_NVR && info.nChannelFlag == 1 && info.nChannel >= 0)
    return base + ":channel_" + std::to_string(info.nChannel + 1);
  return base;
}

int AlarmReportChannel(const DevInfo& dev) {
  if (dev.DevType != DEV_TYPE_DVS) return 0;
  // strnlen stops at the end of the field, so a name that fills it without a terminator is still
  // read within bounds.
  const size_t len = strnlen(dev.DevName, sizeof dev.DevName);
  if (len == 0) return 0;
  const unsigned char last = static_cast<unsigned char>(dev.DevName[len - 1]);
  // Only the last character counts: "Gate12" gives 2, "Gate" gives 0. The unsigned cast above
  // matters because isdigit is undefined for negative values, which GBK bytes can be as plain
  // char.
  return std::isdigit(last) ? last - '0' : 0;
}

bool SplitAlarmKey(const std::string& key, std::string& mac, std::string& ip) {
  const size_t colon = key.find(':');
  if (colon == std::string::npos) return false;
  mac = key.substr(0, colon);
  // Just the first colon splits; later ones stay in ip, and either half may be empty.
  ip = key.substr(colon + 1);
  return true;
}

AlarmDecision DecideLocalAlarm(const DevInfo& dev, const _DEV_ALARM_INFO& info, bool filterOnline) {
  AlarmDecision d;
  if (!ValidAlarmTime(info)) {
    d.badTime = true;
    return d;
  }
  if (Filtered(info, filterOnline)) return d;
  const AlarmCodeInfo code = dev.DevType == DEV_TYPE_NVR ? RecorderAlarmCode(info.nAlarmType)
                                                         : CameraAlarmCode(info.nAlarmType, info.nState);
  if (!code.known) return d;
  Accept(d, code, info);
  d.deviceText = AlarmDeviceText(dev, info);
  d.log.devName = dev.DevName;
  d.reportChannel = AlarmReportChannel(dev);
  return d;
}

AlarmDecision DecideRemoteAlarm(const std::string& key, const std::string& name, const _DEV_ALARM_INFO& info,
                                bool filterOnline) {
  AlarmDecision d;
  std::string mac, ip;
  if (!SplitAlarmKey(key, mac, ip)) return d;
  if (!ValidAlarmTime(info)) {
    d.badTime = true;
    return d;
  }
  if (Filtered(info, filterOnline)) return d;
  const AlarmCodeInfo code = CameraAlarmCode(info.nAlarmType, info.nState);
  if (!code.known) return d;
  Accept(d, code, info);
  d.deviceText = name.empty() ? key : name;
  // The log uses MAC_IP even when the row shows a name, so a search must ask for this spelling.
  d.log.devName = mac + "_" + ip;
  return d;
}
