// Alarm recordings of motion and input strategies: which alarm starts
// which strategy, how long a recording runs, and what an alarm received
// outside every slot does when a slot opens.
#include <gtest/gtest.h>

#include "core/WindowMessages.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "tests/recording/SchedulerTestSupport.h"

using namespace kavo::test;

namespace {

class AlarmRecordTest : public SchedulerTest {
 protected:
  // A device with its alarm stream up, in a strategy of the start type with
  // one slot from 08:00:00 to 09:00:00.
  DevInfo* Armed(const char* name, RecSchemeInfo* s) {
    DevInfo* cam = Cam(name);
    cam->pMirtelCtrl = &mirtel;
    cam->MirtelId = 41;
    Join(s, cam);
    return cam;
  }
  RecSchemeInfo* Strategy(const char* name, int startType, int detRecTime = 30) {
    RecSchemeInfo* s = AddScheme(name, startType, d1);
    s->lstRecTime.push_back(Slot(1, 8, 8, 0, 0, 9, 0, 0));
    s->DetRecTime = detRecTime;
    s->PreRecTime = 5;
    return s;
  }
  FakeMirtelCtrl mirtel;
};

TEST_F(AlarmRecordTest, AnAlarmRecordsForItsTimeWhateverAlarmsFollow) {
  RecSchemeInfo* s = Strategy("motion", 1, 30);
  DevInfo* cam = Armed("Door", s);
  At(8, 0, 10);
  Settle();  // the alarm stream comes up and the folder is ready
  ASSERT_EQ(cam->IsRecording, 0);
  At(8, 10, 0);
  cam->MotionAlarmCode = 14;
  Pass();
  ASSERT_EQ(cam->IsRecording, 1);
  EXPECT_STREQ(cam->RecSchemeName, "motion");
  EXPECT_EQ(RecorderCalls(cam, "StartRecord(").at(0), "StartRecord(1," + Day(d1, "Door", "Motion") + ",5,30,300,1)");
  // The key frame is asked of the stream the window shows (none: 0, so 1).
  EXPECT_EQ(mirtel.CallsOf("RequestIFrame"), std::vector<std::string>{"RequestIFrame(41,1)"});
  EXPECT_TRUE(env.reports.empty()) << "alarm recordings are not reported to the relay";
  EXPECT_EQ(std::count(env.posted.begin(), env.posted.end(), WM_REFRESH_DEVSTATUS), 1);
  struct Step {
    int h, m, s;
    int recording;
  } steps[] = {{8, 10, 10, 1}, {8, 10, 29, 1}, {8, 10, 30, 0}};
  for (const Step& step : steps) {
    if (cam->IsRecording) cam->MotionAlarmCode = 14;  // alarms during the recording do not extend it
    At(step.h, step.m, step.s);
    Pass();
    EXPECT_EQ(cam->IsRecording, step.recording);
  }
}

TEST_F(AlarmRecordTest, TheEndComesAtTheFirstPassAfterItsTime) {
  RecSchemeInfo* s = AddScheme("motion", 1, d1);
  s->lstRecTime.push_back(Slot(1, 8, 9, 0, 0, 11, 0, 0));
  s->DetRecTime = 30;
  DevInfo* cam = Cam("Door");
  Join(s, cam);
  At(9, 59, 0);
  Settle();
  At(10, 0, 0);
  cam->MotionAlarmCode = 14;
  Pass();
  ASSERT_EQ(cam->IsRecording, 1);
  At(10, 0, 29);
  Pass();
  EXPECT_EQ(cam->IsRecording, 1);
  At(10, 0, 31);  // no pass fell on 10:00:30
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  EXPECT_EQ(cam->MotionAlarmCode, 0) << "the stop clears the alarm";
  EXPECT_EQ(RecorderCalls(cam, "StopRecord(").size(), 1u);
  EXPECT_NE(cam->pRtspEvent1->m_lStreamId, 0) << "the alarm stream stays for the next alarm";
  cam->MotionAlarmCode = 14;  // a new alarm after the stop starts the next recording
  Pass();
  EXPECT_EQ(cam->IsRecording, 1);
}

TEST_F(AlarmRecordTest, AZeroLengthRecordingStopsInTheSamePass) {
  RecSchemeInfo* s = Strategy("motion", 1, 0);
  DevInfo* cam = Armed("Door", s);
  At(8, 30, 0);
  Settle();
  cam->MotionAlarmCode = 14;
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  EXPECT_EQ(RecorderCalls(cam, "StartRecord(").size(), 1u);
  EXPECT_EQ(RecorderCalls(cam, "StopRecord(").size(), 1u);
}

// Which pending codes start which strategy.
TEST_F(AlarmRecordTest, AlarmsMatchTheirStrategies) {
  struct Case {
    int startType;
    int motion, io;
    int recording;
  } cases[] = {
      {1, 14, 0, 1}, {1, 0, 15, 0}, {1, 0, 16, 0}, {2, 0, 15, 1},
      {2, 0, 16, 1}, {2, 14, 0, 0}, {1, 13, 0, 0}, {2, 0, 14, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "cam" + std::to_string(n++);
    RecSchemeInfo* s = Strategy(("s" + name).c_str(), c.startType);
    DevInfo* cam = Armed(name.c_str(), s);
    At(8, 30, 0);
    Settle();
    cam->MotionAlarmCode = c.motion;
    cam->IOAlarmCode = c.io;
    Pass();
    EXPECT_EQ(cam->IsRecording, c.recording) << c.startType << " " << c.motion << " " << c.io;
    EXPECT_EQ(cam->MotionAlarmCode, c.motion) << "a code stays until a stop clears it";
  }
}

TEST_F(AlarmRecordTest, AnEarlyAlarmWaitsForItsSlot) {
  RecSchemeInfo* s = Strategy("motion", 1, 30);
  DevInfo* cam = Armed("Door", s);
  At(7, 0, 0);
  cam->MotionAlarmCode = 14;
  Settle();
  EXPECT_EQ(cam->IsRecording, 0);
  At(8, 0, 0);
  Settle();
  EXPECT_EQ(cam->IsRecording, 0) << "the slot opens after 08:00:00";
  At(8, 0, 1);
  Pass();  // the stream comes up in this pass
  Feed();
  Pass();
  EXPECT_EQ(cam->IsRecording, 1);
}

TEST_F(AlarmRecordTest, BothAlarmsPendingRecordOnceUnderTheFirstStrategy) {
  RecSchemeInfo* io = Strategy("io", 2);
  RecSchemeInfo* motion = Strategy("motion", 1);
  DevInfo* cam = Armed("Door", io);
  Join(motion, cam);
  At(8, 30, 0);
  Settle();
  cam->MotionAlarmCode = 14;
  cam->IOAlarmCode = 15;
  Pass();
  Pass();
  EXPECT_STREQ(cam->RecSchemeName, "io");
  EXPECT_EQ(RecorderCalls(cam, "StartRecord(").size(), 1u);
}

TEST_F(AlarmRecordTest, TheSlotEndStopsTheAlarmRecordingAndItsStream) {
  RecSchemeInfo* s = Strategy("motion", 1, 600);
  DevInfo* cam = Armed("Door", s);
  At(8, 59, 0);
  Settle();
  cam->MotionAlarmCode = 14;
  cam->IOAlarmCode = 16;
  Pass();
  ASSERT_EQ(cam->IsRecording, 1);
  At(9, 0, 0);
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  EXPECT_EQ(cam->MotionAlarmCode, 0);
  EXPECT_EQ(cam->IOAlarmCode, 0);
  EXPECT_EQ(cam->pRtspEvent1->m_lStreamId, 0);
}

TEST_F(AlarmRecordTest, NoSessionWithTheStreamStartsNothing) {
  RecSchemeInfo* s = Strategy("motion", 1);
  DevInfo* cam = Armed("Door", s);
  At(8, 30, 0);
  Pass();  // asked for, not up yet
  cam->MotionAlarmCode = 14;
  Pass();
  EXPECT_EQ(cam->IsRecording, 0);
  EXPECT_EQ(cam->MotionAlarmCode, 14) << "it stays pending";
  Feed();
  Pass();
  EXPECT_EQ(cam->IsRecording, 1);
}

}  // namespace
