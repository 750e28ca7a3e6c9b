#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/GlobalLists.h"
#include "core/RecoverFile.h"
#include "core/Settings.h"
#include "sys/TextCodec.h"
#include "tests/corefiles/CoreFilesSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::test;

const char kDefault[] =
    "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
    "<RecoverInfo>\n"
    "\t<DispStatus UserName=\"admin\" DispMode=\"4\" />\n"
    "</RecoverInfo>\n";

void LogIn(const std::string& user) { std::snprintf(g_szCurUserName, sizeof g_szCurUserName, "%s", user.c_str()); }

RecoverInfo Window(const std::string& name, int wnd) {
  RecoverInfo r{};
  kavo::CopyField(r.DevId, "127.0.0.5");
  kavo::CopyField(r.DevName, name);
  r.WndNo = wnd;
  r.MonitorNum = 1;
  r.DispMode = 4;
  return r;
}

class RecoverFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kavo::test::FreshStart();
    path = ConfigFile("Recover.xml");
  }
  std::string path;
};

TEST_F(RecoverFileTest, MissingFileGetsTheDefault) {
  kavo::test::LogCapture log;
  LogIn("admin");
  LoadRecoverInfo();
  EXPECT_EQ(ReadFile(path), kDefault);
  EXPECT_TRUE(g_lstRecoverInfo.empty());
  EXPECT_NE(log.Text().find("  AppInit: Get surveillance status.\n"), std::string::npos);
}

TEST_F(RecoverFileTest, OtherUsersEntriesStayInPlaceAndOwnOnesAreReplaced) {
  WriteFile(path, Gbk("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecoverInfo>"
                      "<DispStatus UserName=\"admin\" DispMode=\"4\" />"
                      "<SurStauts UserName=\"张三\" DevId=\"127.0.0.7\" DevName=\"门口\" WndNo=\"2\" MonitorNum=\"0\" "
                      "DispMode=\"9\" />"
                      "<SurStauts UserName=\"admin\" DevId=\"127.0.0.8\" DevName=\"old\" WndNo=\"0\" />"
                      "<SurStauts DevId=\"127.0.0.9\" DevName=\"nobody\" />"
                      "<SurStauts UserName=\"Admin\" DevId=\"127.0.0.10\" DevName=\"other case\" />"
                      "</RecoverInfo>\n"));
  LogIn("admin");
  LoadRecoverInfo();
  ASSERT_EQ(g_lstRecoverInfo.size(), 1u);
  EXPECT_STREQ(g_lstRecoverInfo.front().DevName, "old");
  EXPECT_EQ(g_lstRecoverInfo.front().MonitorNum, 0) << "a missing attribute reads as 0";
  EXPECT_EQ(g_lstRecoverInfo.front().DispMode, 0);

  g_lstRecoverInfo = {Window("Cam1", 0), Window(Gbk("摄像机"), 3)};
  SaveRecoverInfo();
  EXPECT_EQ(ReadFile(path), Gbk("<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
                                "<RecoverInfo>\n"
                                "\t<SurStauts UserName=\"张三\" DevId=\"127.0.0.7\" DevName=\"门口\" WndNo=\"2\" "
                                "MonitorNum=\"0\" DispMode=\"9\" />\n"
                                "\t<SurStauts DevId=\"127.0.0.9\" DevName=\"nobody\" />\n"
                                "\t<SurStauts UserName=\"Admin\" DevId=\"127.0.0.10\" DevName=\"other case\" />\n"
                                "\t<SurStauts UserName=\"admin\" DevId=\"127.0.0.5\" DevName=\"Cam1\" WndNo=\"0\" "
                                "MonitorNum=\"1\" DispMode=\"4\" />\n"
                                "\t<SurStauts UserName=\"admin\" DevId=\"127.0.0.5\" DevName=\"摄像机\" WndNo=\"3\" "
                                "MonitorNum=\"1\" DispMode=\"4\" />\n"
                                "</RecoverInfo>\n"));

  // Another user's empty list removes only that user's entries.
  LogIn(Gbk("张三"));
  g_lstRecoverInfo.clear();
  LoadRecoverInfo();
  ASSERT_EQ(g_lstRecoverInfo.size(), 1u);
  EXPECT_EQ(g_lstRecoverInfo.front().DispMode, 9);
  g_lstRecoverInfo.clear();
  SaveRecoverInfo();
  std::string text = ReadFile(path);
  EXPECT_EQ(text.find(Gbk("门口")), std::string::npos);
  EXPECT_NE(text.find("DevName=\"Cam1\""), std::string::npos);
  EXPECT_NE(text.find("DevName=\"nobody\""), std::string::npos);
}

TEST_F(RecoverFileTest, OversizeAndWrongValuesAreClippedOrZero) {
  WriteFile(path, "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<RecoverInfo><SurStauts UserName=\"admin\" DevId=\"" +
                      std::string(300, 'i') + "\" DevName=\"n\" WndNo=\"two\" MonitorNum=\"1x\" /></RecoverInfo>\n");
  kavo::test::LogCapture log;
  LogIn("admin");
  LoadRecoverInfo();
  ASSERT_EQ(g_lstRecoverInfo.size(), 1u);
  EXPECT_EQ(std::string(g_lstRecoverInfo.front().DevId), std::string(255, 'i'));
  EXPECT_EQ(g_lstRecoverInfo.front().WndNo, 0);
  EXPECT_EQ(g_lstRecoverInfo.front().MonitorNum, 1);
  EXPECT_NE(log.Text().find("Config: Recover.xml DevId is longer than 255 bytes, cut"), std::string::npos);
  EXPECT_NE(log.Text().find("Config: Recover.xml WndNo is not a number, read as 0"), std::string::npos);
}

TEST_F(RecoverFileTest, ASaveWithoutAReadableFileIsSilent) {
  std::filesystem::create_directories(path);
  kavo::test::LogCapture log;
  LogIn("admin");
  g_lstRecoverInfo = {Window("Cam1", 0)};
  SaveRecoverInfo();
  EXPECT_EQ(log.Text(), "");
  std::filesystem::remove(path);
  SaveRecoverInfo();  // no file: starts from the default
  EXPECT_EQ(log.Text(), "");
  EXPECT_NE(ReadFile(path).find("DevName=\"Cam1\""), std::string::npos);
  EXPECT_EQ(ReadFile(path).find("DispStatus"), std::string::npos) << "admin's default entry went at admin's save";
}

}  // namespace
