// The alarm rules without widgets: the two code tables, the time check, the
// device text and report channel, local time under pinned time zones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "alarms/AlarmCodes.h"
#include "alarms/AlarmIntake.h"

namespace {

// The defaults describe a valid motion alarm at noon, so a test changes just the field it is
// about.
_DEV_ALARM_INFO At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0, int code = 14) {
  _DEV_ALARM_INFO info{};
  info.nYear = y, info.nMonth = mo, info.nDay = d, info.nHour = h, info.nMinute = mi, info.nSecond = s;
  info.nAlarmType = code;
  return info;
}

// Sets a time zone for one block and puts the previous one back when the block ends, even if the
// test leaves it early.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    if (old) m_old = old, m_had = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    // A variable that was unset must be removed again; setting it to an empty text would not be
    // the same.
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string m_old;
  bool m_had = false;
};

TEST(AlarmCodes, CameraTableByCode) {
  // stringId is the text resource and sound the timer class, 0 meaning none. The state matters for
  // code 25, where 1 gives text 1086 and 0 gives 1087. Codes 23 and 24 are known but silent.
  struct Row {
    int code, state, stringId, sound;
    bool known;
  } rows[] = {
      {0, 0, 0, 0, false},     {1, 0, 403, 400, true},  {2, 0, 404, 400, true},  {5, 0, 407, 400, true},
      {6, 0, 408, 300, true},  {9, 0, 411, 300, true},  {10, 0, 412, 200, true}, {12, 0, 414, 100, true},
      {14, 0, 416, 100, true}, {15, 0, 417, 200, true}, {17, 0, 419, 200, true}, {18, 0, 420, 500, true},
      {19, 0, 421, 500, true}, {20, 0, 422, 100, true}, {21, 0, 426, 100, true}, {22, 0, 427, 100, true},
      {23, 0, 1419, 0, true},  {24, 0, 1420, 0, true},  {25, 1, 1086, 0, true},  {25, 0, 1087, 0, true},
      {26, 0, 0, 0, false},    {27, 0, 0, 0, false},    {-1, 0, 0, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const AlarmCodeInfo info = CameraAlarmCode(r.code, r.state);
    EXPECT_EQ(info.known, r.known);
    EXPECT_EQ(info.stringId, r.stringId);
    EXPECT_EQ(info.soundTimer, r.sound);
  }
}

TEST(AlarmCodes, RecorderTableByCode) {
  // The same number can mean something else than for a camera: 10 sounds class 300 here and 200
  // there. 0 and 9 are refused, while 15, 20 and -3, outside the table, are accepted without a
  // text and with class 500.
  struct Row {
    int code, stringId, sound;
    bool known;
  } rows[] = {
      {0, 0, 0, false},     {1, 428, 400, true},  {2, 429, 400, true},  {5, 432, 400, true},  {6, 433, 300, true},
      {8, 435, 300, true},  {9, 0, 0, false},     {10, 436, 300, true}, {11, 437, 200, true}, {12, 438, 200, true},
      {13, 439, 100, true}, {14, 444, 100, true}, {15, 0, 500, true},   {20, 0, 500, true},   {-3, 0, 500, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const AlarmCodeInfo info = RecorderAlarmCode(r.code);
    EXPECT_EQ(info.known, r.known);
    EXPECT_EQ(info.stringId, r.stringId);
    EXPECT_EQ(info.soundTimer, r.sound);
  }
}

TEST(AlarmCodes, OneTimeCheckForLocalAndRemoteAlarms) {
  EXPECT_TRUE(ValidAlarmTime(At(2024, 5, 7, 23, 59, 59)));
  // The very first second of 1990 is still valid, so the lower limit is inclusive.
  EXPECT_TRUE(ValidAlarmTime(At(1990, 1, 1, 0, 0, 0)));
  // Each of these breaks one limit by a single step, such as hour 24 or second 60, while the other
  // fields stay valid.
  for (const _DEV_ALARM_INFO& bad : {At(1989, 12, 31), At(2024, 13, 1), At(2024, 0, 1), At(2024, 5, 0), At(2024, 5, 32),
                                     At(2024, 5, 7, 24), At(2024, 5, 7, 1, 60), At(2024, 5, 7, 1, 1, 60)})
    EXPECT_FALSE(ValidAlarmTime(bad)) << bad.nYear << "-" << bad.nMonth << "-" << bad.nDay << " " << bad.nHour;

  DevInfo cam = MakeZeroDevInfo();
  // The filter is off, so the refusal can come only from the time, and badTime tells it apart from
  // an unknown code.
  AlarmDecision d = DecideLocalAlarm(cam, At(1989, 12, 31), false);
  EXPECT_TRUE(d.badTime);
  EXPECT_FALSE(d.accepted);
  d = DecideRemoteAlarm("AA-BB:10.0.0.1", "Gate", At(2024, 13, 1), false);
  EXPECT_TRUE(d.badTime) << "peer data gets the same check";
}

TEST(AlarmCodes, LocalTimeFollowsTheZoneAndDaylightSaving) {
  {
    ZoneScope zone("Asia/Shanghai");
    // 08:00 in Shanghai is eight hours ahead of UTC.
    EXPECT_EQ(AlarmEpoch(At(2024, 5, 7, 8, 0, 0)), 1715040000);  // 00:00 UTC
  }
  {
    ZoneScope zone("Europe/Berlin");
    EXPECT_EQ(AlarmEpoch(At(2024, 3, 31, 1, 30, 0)), 1711845000);  // CET, before the change
    // The wall clock has moved two hours since the line above, from 01:30 to 03:30, but the result
    // grows by only 3600 seconds, because the hour from 02:00 does not exist that day.
    EXPECT_EQ(AlarmEpoch(At(2024, 3, 31, 3, 30, 0)), 1711848600);  // CEST, one hour of wall time later
    EXPECT_EQ(AlarmTimeText(At(2024, 3, 31, 3, 5, 9)), "03:05:09");
  }
}

TEST(AlarmIntake, FilterRecorderTableDeviceTextAndReportChannel) {
  DevInfo cam = MakeZeroDevInfo();
  std::strcpy(cam.DevName, "Door2");
  std::strcpy(cam.IPAddr, "192.168.1.20");
  std::strcpy(cam.DevId, "cloud-7");
  cam.DevType = DEV_TYPE_DVS;

  EXPECT_FALSE(DecideLocalAlarm(cam, At(2024, 5, 7, 12, 0, 0, 2), true).accepted) << "online notice filtered";
  // The same alarm passes without the filter, so the refusal above is not due to its code or time.
  EXPECT_TRUE(DecideLocalAlarm(cam, At(2024, 5, 7, 12, 0, 0, 2), false).accepted);

  AlarmDecision d = DecideLocalAlarm(cam, At(2024, 5, 7, 12, 0, 0, 14), true);
  ASSERT_TRUE(d.accepted);
  EXPECT_EQ(d.deviceText, "192.168.1.20");
  EXPECT_EQ(d.reportChannel, 2) << "a video server reports on the digit its name ends with";
  EXPECT_EQ(d.log.devName, "Door2");
  EXPECT_EQ(d.log.type, 14);
  // A platform device is shown by its id instead of its address.
  cam.nPltDev = 1;
  EXPECT_EQ(DecideLocalAlarm(cam, At(2024, 5, 7), false).deviceText, "cloud-7");
  // The type is still a video server, but the name does not end with a digit, so the channel falls
  // back to 0.
  std::strcpy(cam.DevName, "DoorA");
  EXPECT_EQ(AlarmReportChannel(cam), 0);

  DevInfo nvr = MakeZeroDevInfo();
  std::strcpy(nvr.IPAddr, "192.168.1.20");
  // The name ends with a digit on purpose: the channel of 0 expected below then shows that the
  // device type decides, not the name.
  std::strcpy(nvr.DevName, "Rec9");
  nvr.DevType = DEV_TYPE_NVR;
  EXPECT_FALSE(DecideLocalAlarm(nvr, At(2024, 5, 7, 12, 0, 0, 2), true).accepted) << "Disk Error goes with the filter";
  EXPECT_TRUE(DecideLocalAlarm(nvr, At(2024, 5, 7, 12, 0, 0, 3), true).accepted) << "Network Cable Unplugged stays";
  // Code 9 has no entry in the recorder table, so it is refused even with the filter off.
  EXPECT_FALSE(DecideLocalAlarm(nvr, At(2024, 5, 7, 12, 0, 0, 9), false).accepted);
  _DEV_ALARM_INFO channel = At(2024, 5, 7, 12, 0, 0, 20);
  channel.nChannelFlag = 1;
  // Channels count from 0 in the alarm and from 1 in the text, so 2 becomes channel_3.
  channel.nChannel = 2;
  d = DecideLocalAlarm(nvr, channel, false);
  ASSERT_TRUE(d.accepted);
  EXPECT_EQ(d.deviceText, "192.168.1.20:channel_3");
  EXPECT_EQ(d.typeStringId, 0) << "an unknown recorder code has an empty text";
  EXPECT_EQ(d.soundTimer, 500);
  EXPECT_EQ(d.reportChannel, 0) << "recorders report on channel 0";
  // The flag still announces a channel, but a negative number adds no suffix to the address.
  channel.nChannel = -1;
  EXPECT_EQ(DecideLocalAlarm(nvr, channel, false).deviceText, "192.168.1.20");

  d = DecideRemoteAlarm("AA-BB-CC:10.0.0.8", "Front Door", At(2024, 5, 7, 12, 0, 0, 12), false);
  ASSERT_TRUE(d.accepted);
  EXPECT_EQ(d.deviceText, "Front Door") << "the pane names the camera, not its key";
  // The colon becomes an underscore, since the log uses this name for its file.
  EXPECT_EQ(d.log.devName, "AA-BB-CC_10.0.0.8") << "the log keeps the key";
  EXPECT_EQ(DecideRemoteAlarm("AA-BB-CC:10.0.0.8", "", At(2024, 5, 7, 12, 0, 0, 12), false).deviceText,
            "AA-BB-CC:10.0.0.8")
      << "a camera without a name: its key";
  // Remote alarms go through the camera table, which has no 26; the recorder table accepts numbers
  // beyond its end, such as 20.
  EXPECT_FALSE(DecideRemoteAlarm("AA-BB-CC:10.0.0.8", "Front Door", At(2024, 5, 7, 12, 0, 0, 26), false).accepted);
  // The key must consist of MAC and address around a colon; without one the alarm is refused.
  EXPECT_FALSE(DecideRemoteAlarm("no colon", "Front Door", At(2024, 5, 7), false).accepted);
}

}  // namespace
