// Libraries open only by an absolute path; a missing file or symbol is told
// apart and never crashes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "sys/SharedLibrary.h"

TEST(SharedLibrary, OpensOnlyAbsolutePathsAndFindsExports) {
  kavo::SharedLibrary lib;
  struct Refused {
    const char* path;
    const char* why;
  } refused[] = {{"", "not an absolute path"},
                 {"libTessar.so", "not an absolute path"},
                 {"./libTessar.so", "not an absolute path"}};
  for (const Refused& r : refused) {
    EXPECT_FALSE(lib.Open(r.path)) << r.path;
    EXPECT_EQ(lib.Error(), r.why) << r.path;
    EXPECT_FALSE(lib.IsOpen());
  }
  EXPECT_FALSE(lib.Open("/nonexistent/libnothing.so"));
  EXPECT_FALSE(lib.Error().empty());
  EXPECT_EQ(lib.Symbol("anything"), nullptr);
  EXPECT_EQ(lib.Error(), "not open");

  const std::string stub = QCoreApplication::applicationDirPath().toStdString() + "/libTessar.so";
  ASSERT_TRUE(lib.Open(stub)) << lib.Error();
  EXPECT_NE(lib.Symbol("Tessar_ShowConfigByKavo"), nullptr);
  EXPECT_EQ(lib.Symbol("Tessar_NoSuchEntry"), nullptr);
  EXPECT_NE(lib.Error().find("Tessar_NoSuchEntry"), std::string::npos);
  lib.Close();
  EXPECT_FALSE(lib.IsOpen());
}
