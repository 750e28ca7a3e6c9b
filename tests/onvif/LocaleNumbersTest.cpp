// Numbers on the wire do not follow the locale: under a German locale (made
// by the test with localedef) the client still writes x="0.5", the camera
// still reads it, and the camera refuses "0,5".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "LoopbackTestUtil.h"
#include "core/DeviceBlocks.h"
#include "sdk/vistel/OnvifRequests.h"
#include "sdk/vistel/SoapClient.h"
#include "sdk/vistel/Vistel.h"
#include "sdk/vistel/VistelErrors.h"
#include "tests/support/TestSupport.h"
#include "tools/onvifsim/OnvifSim.h"

namespace {

const bool kLoopbackScope = onviftest::ForceLoopbackScope();

// The process runs under de_DE.UTF-8 while it lives, built into a private
// folder so the test needs no locale installed on the machine.
class GermanLocale {
 public:
  GermanLocale() {
    const std::string dir = kavo::test::MakeTempDir("locales");
    int status = -1;
    kavo::test::RunCommand("localedef -i de_DE -f UTF-8 " + dir + "de_DE.UTF-8 2>&1", &status);
    setenv("LOCPATH", dir.c_str(), 1);
    ok_ = status == 0 && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

std::string Formatted(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

TEST(LocaleNumbers, PtzSpeedsStayDecimalPointsUnderAGermanLocale) {
  ASSERT_TRUE(kLoopbackScope);
  GermanLocale german;
  ASSERT_TRUE(german.ok()) << "localedef could not build de_DE.UTF-8";
  ASSERT_EQ(Formatted(0.5), "0,5") << "the locale is really in force";

  const std::string body = vistel::ContinuousMoveRequest("Profile_1", true, 0.5f, -0.25f, true, 1.0f).body;
  EXPECT_NE(body.find("x=\"0.5\" y=\"-0.25\""), std::string::npos) << body;
  EXPECT_NE(body.find("x=\"1\""), std::string::npos) << body;
  EXPECT_EQ(body.find(','), std::string::npos) << body;

  // The real exchange: the camera, in the same process and locale, reads it back.
  COnvifSim::Options o;
  o.users = {{"admin", "s3cret"}};
  COnvifSim sim(o);
  ASSERT_TRUE(sim.Start());
  const std::string url = "http://127.0.0.1:" + std::to_string(sim.port()) + "/onvif/device_service";
  OnvifDevInfoBlock b{};
  ASSERT_EQ(OVF_GetDevInfo(url.c_str(), "admin", "s3cret", &b), 0);
  ASSERT_EQ(OVF_PTZ_ContinuousMove(&b, 6, 0.5f, 0.5f, "admin", "s3cret"), 0);
  EXPECT_FLOAT_EQ(sim.LastMove().x, 0.5f);
  EXPECT_FLOAT_EQ(sim.LastMove().y, 0.5f);

  // A decimal comma is no number: a fault, and the camera does not move.
  vistel::SoapRequest bad = vistel::ContinuousMoveRequest("Profile_1", true, 0.25f, 0.25f, false, 0);
  for (size_t at; (at = bad.body.find("0.25")) != std::string::npos;) bad.body.replace(at, 4, "0,25");
  std::string ptzUrl = url;
  ptzUrl.replace(ptzUrl.find("device_service"), 14, "ptz");
  vistel::CSoapClient client(ptzUrl, {"admin", "s3cret"});
  std::string reply;
  ASSERT_EQ(client.Call(bad, reply), vistel::kOvfOk);
  EXPECT_NE(reply.find("InvalidArgVal"), std::string::npos) << reply;
  EXPECT_FLOAT_EQ(sim.LastMove().x, 0.5f);
}

TEST(LocaleNumbers, DecimalsAsTheSchemaWritesThem) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {{"0.5", true, 0.5f}, {"-1", true, -1.0f}, {"+.25", true, 0.25f}, {"1e-2", true, 0.01f},
                        {"0,5", false, 0},   {" 0.5", false, 0},  {"0.5 ", false, 0},    {"", false, 0},
                        {"+", false, 0},     {"+-1", false, 0},   {"inf", false, 0},     {"nan", false, 0},
                        {"1e99", false, 0},  {"0x1p3", false, 0}};
  for (const Case& c : cases) {
    float v = 7;
    EXPECT_EQ(vistel::ParseDecimal(c.text, v), c.ok) << c.text;
    EXPECT_FLOAT_EQ(v, c.ok ? c.value : 7.0f) << c.text;
  }
  EXPECT_EQ(vistel::FormatSpeed(0.5f), "0.5");
  EXPECT_EQ(vistel::FormatSpeed(-0.00001f), "0");
  EXPECT_EQ(vistel::FormatSpeed(1e30f).find('.'), std::string::npos);
}

}  // namespace
