// The control lines of a running nvrsim, applied to a real engine.
#include <gtest/gtest.h>

#include "tests/dravik/DravikTestSupport.h"
#include "tools/nvrsim/NvrControl.h"

using namespace dravik_test;

TEST(NvrControl, LinesSetFaultsAndActions) {
  CNvrSim sim(SimOptions(4));
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  // Comment lines and blank lines count as applied, so a whole control file can be fed line by
  // line.
  for (const char* line : {"refuse 2520", "delay 2505 3000", "drop 2510", "copies 2005 1001", "malformed 3600",
                           "children 3000", "answer-as 3502 3500", "disconnect-on 3020", "delay 2520 10", "# a note",
                           "", "offline 2", "version V4.9.9", "throttle 20", "refuse-login off"}) {
    EXPECT_TRUE(ApplyNvrControl(sim, line, &error)) << line << ": " << error;
  }
  // This is a copy of the simulator's map, so reading a command with [] may add an empty entry
  // here without setting a fault.
  std::map<int, NvrFault> faults = sim.Faults();
  EXPECT_TRUE(faults[2520].refuse);
  EXPECT_EQ(faults[2520].delayMs, 10) << "a second line adds to the first";
  EXPECT_EQ(faults[2505].delayMs, 3000);
  EXPECT_TRUE(faults[2510].drop);
  EXPECT_EQ(faults[2005].copies, 1001);
  EXPECT_TRUE(faults[3600].malformed);
  EXPECT_TRUE(faults[3000].children);
  EXPECT_EQ(faults[3502].otherCommand, 3500);
  EXPECT_TRUE(faults[3020].disconnect);
  // Channels are counted from 1 in the control lines: "offline 2" clears the second character of
  // "1111", which gives "1011".
  EXPECT_EQ(sim.State().onlineMap, "1011");
  EXPECT_EQ(sim.State().softwareVersion, "V4.9.9");
  // Each line fails for its own reason: a missing argument, a word other than on or off, a channel
  // below 1, an unknown verb, a command that is no number.
  for (const char* line : {"refuse", "delay 2505", "refuse-login maybe", "offline 0", "frobnicate", "copies x 3"}) {
    EXPECT_FALSE(ApplyNvrControl(sim, line, &error)) << line;
  }
  EXPECT_TRUE(ApplyNvrControl(sim, "clear", &error));
  EXPECT_TRUE(sim.Faults().empty());
}
