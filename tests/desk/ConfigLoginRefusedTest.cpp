// A recorder that refuses HaldenConfig's login, met the way an operator
// meets it: "配置管理", "远程配置", a click on the recorder. Its device
// control takes the program's login (the recorder is online), its
// configuration login fails, and the page names why: the user name or
// password, a host that cannot prove the password, or a certificate other
// than the one noted for the recorder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>

#include "tests/desk/DemoRecorderDesk.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace kavo::desk;

struct Refusal {
  const char* what;
  const char* recorderLines;  // devsim lines of the recorder's section
  bool otherCertificateNoted;
  const char* language;
  const char *configPages, *remoteConfig, *reason;
};

const Refusal kRefusals[] = {
    {"wrong password", "recorder_password = Other-Pw9\n", false, "Simplified Chinese", "配置管理", "远程配置",
     "设备拒绝了登录：用户名或密码错误"},
    {"wrong password", "recorder_password = Other-Pw9\n", false, "English", "Config Management", "Remote Config",
     "The recorder refused the login: wrong user name or password"},
    {"no proof", "recorder_impostor = 1\n", false, "English", "Config Management", "Remote Config",
     "The host at this address took the login but could not prove it knows the password (it is not the recorder): "
     "refused"},
    {"other certificate", "", true, "English", "Config Management", "Remote Config",
     "The recorder's certificate is not the one noted before (or no secure connection could be made): refused; if "
     "the recorder was replaced, remove its line in DevicePins.txt"},
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.what << " (" << r.language << ")"; }

class RefusedConfigLogin : public DemoRecorderDesk, public ::testing::WithParamInterface<Refusal> {
 protected:
  // A certificate noted for the recorder's configuration service that is
  // not the one it shows.
  void NoteAnotherCertificate() const {
    const std::string pins = kavo.Home() + "Config/DevicePins.txt";
    kavo.WriteConfig("DevicePins.txt", "dravik:127.0.0.6:" + std::to_string(port) + " " + std::string(64, 'a') + "\n");
    chmod(pins.c_str(), 0600);
  }
};

TEST_P(RefusedConfigLogin, ThePageNamesTheReason) {
  const Refusal& r = GetParam();
  StartRecorder(r.recorderLines);
  if (r.otherCertificateNoted) NoteAnotherCertificate();
  StartKavo(DemoRecord(), r.language);
  ASSERT_TRUE(ClickTheRecorderUntilItsLoginBegins(r.configPages, r.remoteConfig))
      << "the configuration login never began\n"
      << recorder->Output() << kavo.Log();
  const bool named = desk.WaitForControl(KavoOnDesk::App(), r.reason, "", 20).has_value();
  const std::string shot = std::string("/tmp/desk-config-refused-") + r.what + "-" + r.language + ".png";
  desk.Screenshot().SavePng(shot);
  std::string shown;
  for (const Control& c : desk.Controls(KavoOnDesk::App()))
    if (c.role == "label" && !c.name.empty()) shown += c.name + "\n";
  EXPECT_TRUE(named) << "the page does not name the reason (" << shot << "); it shows:\n" << shown;
  EXPECT_EQ(0, kavo.Stop());
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedConfigLogin, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           std::string name = std::string(info.param.what) + "_" + info.param.language;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
