// Config/TVWall.xml: the first run's default, round trips, the file without
// monitors, damaged and hand-edited files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/XmlConfig.h"
#include "tests/support/TestSupport.h"
#include "wallmap/TvWallFile.h"

namespace {

// Checks how tvwall::Load and tvwall::Save carry a TvWallModel to and from its XML file. Each test
// starts without that file and then either lets Load create it, saves a model, or writes the text
// by hand. Load takes a predicate that decides whether a device name still exists; Any accepts
// every name, so nothing is dropped where names are not the subject. Results are read through a
// second model, so that values left in the first cannot hide a loss.
bool Any(const std::string&) { return true; }

class TvWallFileTest : public ::testing::Test {
 protected:
  // The folder is created first because some tests write the file directly, before any Load or
  // Save.
  void SetUp() override {
    std::filesystem::create_directories(kavo::test::HomeDir() + "Config");
    std::remove(tvwall::FilePath().c_str());
  }
  std::string Text() { return kavo::test::ReadFile(tvwall::FilePath()); }
};

TEST_F(TvWallFileTest, FirstRunWritesTheDefaultButKeepsEightByEight) {
  TvWallModel m;
  // False means that nothing was loaded: the default has been written, but its 10 x 10 is not
  // taken over and the model keeps its own 8 x 8.
  EXPECT_FALSE(tvwall::Load(m, Any));
  EXPECT_EQ(m.Rows(), 8);
  EXPECT_EQ(m.Cols(), 8);
  const std::string bytes = Text();
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_EQ(bytes, tvwall::DefaultFile());
  // The file is filled up to 2048 bytes after the XML text, so the comparison ends at the first
  // zero byte.
  EXPECT_EQ(
      bytes.substr(0, bytes.find('\0')),
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<TVWallInfo>\n\t<TVWallX>10</TVWallX>\n\t<TVWallY>10</TVWallY>\n"
      "\t<MonitorList>\n\t</MonitorList>\n</TVWallInfo>");
  TvWallModel next;
  EXPECT_TRUE(tvwall::Load(next, Any)) << "the padded default loads";
  EXPECT_EQ(next.Rows(), 10) << "the next start reads 10 x 10";
  EXPECT_TRUE(next.Monitors().empty());
}

TEST_F(TvWallFileTest, MonitorsRoundTripInOrderWithTheirDevices) {
  TvWallModel m;
  tvwall::Load(m, Any);
  m.SetLines(4, 6);
  // The values are index, begin, end, state, box, decoder and camera. The decoder comes before the
  // camera here, but DevName is written before DecName in the file, so the two are easy to swap.
  m.Monitors().push_back({3, 0, 5, 2, {0, 0, 200, 150}, "decoder \xb1\xb1\xbe\xa9", ""});  // GBK name
  m.Monitors().push_back({7, 8, 8, 4, {200, 0, 300, 75}, "dec-2", "cam-1"});
  ASSERT_TRUE(tvwall::Save(m));
  const std::string text = Text();
  // TVWallX holds the rows and TVWallY the columns, as SetLines(4, 6) shows.
  EXPECT_NE(text.find("<TVWallX>4</TVWallX>"), std::string::npos);
  EXPECT_NE(text.find("<TVWallY>6</TVWallY>"), std::string::npos);
  // The name's bytes appear in the file unchanged, matching the gb2312 declaration, with no
  // conversion to UTF-8.
  EXPECT_NE(text.find(
                "<Monitor>\n\t\t\t<nIndex>3</nIndex>\n\t\t\t<nBegin>0</nBegin>\n\t\t\t<nEnd>5</nEnd>\n\t\t\t"
                "<ptBx>0</ptBx>\n\t\t\t<ptBy>0</ptBy>\n\t\t\t<ptEx>200</ptEx>\n\t\t\t<ptEy>150</ptEy>\n\t\t\t"
                "<Status>2</Status>\n\t\t\t<DevName></DevName>\n\t\t\t<DecName>decoder \xb1\xb1\xbe\xa9</DecName>"),
            std::string::npos)
      << text;

  TvWallModel back;
  ASSERT_TRUE(tvwall::Load(back, Any));
  EXPECT_EQ(back.Rows(), 4);
  EXPECT_EQ(back.Cols(), 6);
  ASSERT_EQ(back.Monitors().size(), 2u);
  const MonitorInfo& b = back.Monitors()[1];
  EXPECT_EQ(b.nIndex, 7);
  EXPECT_EQ(b.nBegin, 8);
  EXPECT_EQ(b.box, (WallBox{200, 0, 300, 75}));
  EXPECT_EQ(b.Status, 4);
  EXPECT_EQ(b.camera, "cam-1");
  EXPECT_EQ(b.decoder, "dec-2");
  EXPECT_EQ(back.Monitors()[0].decoder, "decoder \xb1\xb1\xbe\xa9");
}

TEST_F(TvWallFileTest, AnEmptyWallIsWrittenWithoutMonitorList) {
  TvWallModel m;
  tvwall::Load(m, Any);
  // A monitor is saved first, so the second save has to remove an existing list and not merely
  // leave one out.
  m.Monitors().push_back({0, 0, 0, 1, {0, 0, 10, 10}, "", ""});
  ASSERT_TRUE(tvwall::Save(m));
  m.ResetMonitors();
  ASSERT_TRUE(tvwall::Save(m));
  EXPECT_EQ(Text().find("MonitorList"), std::string::npos) << Text();
  TvWallModel back;
  ASSERT_TRUE(tvwall::Load(back, Any));
  EXPECT_TRUE(back.Monitors().empty());
}

TEST_F(TvWallFileTest, NamesOfDevicesThatAreGoneAreDropped) {
  kavo::test::WriteFile(
      tvwall::FilePath(),
      "<?xml version=\"1.0\" encoding=\"gb2312\" ?><TVWallInfo><TVWallX>2</TVWallX><TVWallY>2</TVWallY>"
      "<MonitorList><Monitor><nIndex>1</nIndex><Status>3</Status><DevName>gone-cam</DevName>"
      "<DecName>kept-dec</DecName></Monitor><Monitor><Status>2</Status><DecName>gone-dec</DecName>"
      "</Monitor></MonitorList></TVWallInfo>");
  TvWallModel m;
  // The predicate accepts names that begin with "kept". Camera and decoder are checked separately:
  // the first monitor loses its camera and keeps its decoder, and no monitor is removed.
  ASSERT_TRUE(tvwall::Load(m, [](const std::string& n) { return n.rfind("kept", 0) == 0; }));
  ASSERT_EQ(m.Monitors().size(), 2u);
  EXPECT_EQ(m.Monitors()[0].camera, "");
  EXPECT_EQ(m.Monitors()[0].decoder, "kept-dec");
  EXPECT_EQ(m.Monitors()[0].Status, 3) << "the state stays as stored";
  EXPECT_EQ(m.Monitors()[1].decoder, "") << "a monitor whose decoder is gone has none";
  EXPECT_EQ(m.Monitors()[1].Status, 2);
}

TEST_F(TvWallFileTest, HandEditedLineCountsAreClamped) {
  struct Case {
    const char* x;
    const char* y;
    int rows, cols;
  };
  // A count that is not a number or lies outside the range becomes 8, not the nearest limit: 21
  // gives 8, while 20 and 1 are kept. Rows and columns are judged separately, so a bad value does
  // not affect the other, and the load still succeeds.
  for (const Case& c : std::vector<Case>{
           {"0", "5", 8, 5}, {"-4", "0", 8, 8}, {"21", "20", 8, 20}, {"abc", "3", 8, 3}, {"99999999999", "1", 8, 1}}) {
    kavo::test::WriteFile(tvwall::FilePath(), std::string("<TVWallInfo><TVWallX>") + c.x + "</TVWallX><TVWallY>" + c.y +
                                                  "</TVWallY></TVWallInfo>");
    TvWallModel m;
    ASSERT_TRUE(tvwall::Load(m, Any));
    EXPECT_EQ(m.Rows(), c.rows) << c.x;
    EXPECT_EQ(m.Cols(), c.cols) << c.y;
  }
}

TEST_F(TvWallFileTest, ADamagedFileIsKeptAsideAndTheNextSaveWritesAFreshOne) {
  // The elements are never closed, so the text is not valid XML although the row count in it could
  // be read.
  const std::string damaged = "<TVWallInfo><TVWallX>3</TVWallX><MonitorList><Monitor>";
  kavo::test::WriteFile(tvwall::FilePath(), damaged);
  TvWallModel m;
  EXPECT_FALSE(tvwall::Load(m, Any));
  EXPECT_EQ(kavo::test::ReadFile(tvwall::FilePath() + ".damaged"), damaged) << "the bad file is kept";
  // Even when the file is damaged again before the save, the layout is written.
  kavo::test::WriteFile(tvwall::FilePath(), damaged);
  // The values differ from both the 3 in the damaged text and the 8 x 8 of a new model, so reading
  // back 5 x 7 proves that the save wrote this layout.
  m.SetLines(5, 7);
  m.Monitors().push_back({0, 0, 0, 1, {0, 0, 10, 10}, "", ""});
  ASSERT_TRUE(tvwall::Save(m));
  TvWallModel back;
  ASSERT_TRUE(tvwall::Load(back, Any));
  EXPECT_EQ(back.Rows(), 5);
  EXPECT_EQ(back.Cols(), 7);
  EXPECT_EQ(back.Monitors().size(), 1u);
}

}  // namespace
