// The alarm sounds as the program ships them (made at build time beside the
// test binary) and the real sound channel loading and looping them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <string>

#include "alarms/CQtAlarmSound.h"
#include "core/AppUtils.h"
#include "tests/support/TestSupport.h"

namespace {

std::string ProgramFolder() {
  const std::string exe = GetModuleFilePath();
  return exe.substr(0, exe.rfind('/') + 1);
}

TEST(AlarmSounds, FiveOneSecondPcmFilesThatOtherPlayersRead) {
  for (int n = 1; n <= 5; ++n) {
    const std::string path = ProgramFolder() + "Alarm" + std::to_string(n) + ".wav";
    int status = -1;
    const std::string out = kavo::test::RunCommand(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration -of compact '" + path + "'",
        &status);
    EXPECT_EQ(status, 0) << path;
    EXPECT_EQ(out, "stream|codec_name=pcm_s16le|sample_rate=8000|channels=1|duration=1.000000\n") << path;
  }
}

// The sound loads on the multimedia library's own loading thread; a load still
// in flight when the process exits can deadlock that library's cache teardown,
// so every load here is waited out.
// The deadline is generous: a loaded machine may take seconds.
void WaitWhileLoading(const QSoundEffect& effect) {
  QElapsedTimer waited;
  waited.start();
  while (effect.status() == QSoundEffect::Loading && waited.elapsed() < 60000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

TEST(AlarmSounds, TheRealChannelLoadsAndLoopsTheLatestSound) {
  CQtAlarmSound sound;
  sound.PlayLoop(ProgramFolder() + "Alarm1.wav");
  ASSERT_NE(sound.Effect(), nullptr);
  WaitWhileLoading(*sound.Effect());
  EXPECT_EQ(sound.Effect()->status(), QSoundEffect::Ready) << "the file decodes with the system's backend";
  EXPECT_EQ(sound.Effect()->loopCount(), QSoundEffect::Infinite);
  sound.PlayLoop(ProgramFolder() + "Alarm4.wav");
  EXPECT_TRUE(sound.Effect()->source().toLocalFile().endsWith("Alarm4.wav")) << "the latest sound wins";
  WaitWhileLoading(*sound.Effect());
  EXPECT_EQ(sound.Effect()->status(), QSoundEffect::Ready);
  sound.StopAll();
  EXPECT_FALSE(sound.Effect()->isPlaying());
}

// The program's channel lives until the process ends; at a station with or
// without a sound device the program must still end cleanly, not crash or
// hang among the multimedia library's own process-wide objects.
TEST(AlarmSounds, TheProgramsChannelEndsCleanlyWithTheApplication) {
  int status = -1;
  const std::string out = kavo::test::RunCommand(std::string("timeout -s KILL 120 ") + ALARM_SOUND_EXIT_PROBE + " '" +
                                                     ProgramFolder() + "Alarm1.wav' 2>&1",
                                                 &status);
  EXPECT_NE(out.find("status 2\n"), std::string::npos) << "the sound loaded: " << out;
  EXPECT_EQ(status, 0)
      << "the process ended by itself (137: killed, still running after 120 s; 128+N: died of signal N): " << out;
}

}  // namespace
