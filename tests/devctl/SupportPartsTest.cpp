// The smaller parts: host network parsing, devsim's configuration, and the
// recording fakes that callers' tests use.
#include <gtest/gtest.h>

#include "sdk/findra/FakeFindraCtrl.h"
#include "sdk/findra/LocalNetParams.h"
#include "sdk/mirtel/FakeMirtelCtrl.h"
#include "sys/TextCodec.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/devsim/DevSimConfig.h"
#include "tools/devsim/SimJournal.h"

namespace {

// The table holds addresses in hex, lowest byte first: 0101A8C0 reads as C0.A8.01.01, which is
// 192.168.1.1. The subnet row of eth0 comes first with gateway 0, so the parser has to pass it and
// take the row whose destination is 00000000. An interface without such a row, or an empty table,
// gives an empty string.
TEST(LocalNetParams, DefaultGatewayOfAnInterface) {
  const char* routes =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  EXPECT_EQ(findra::ParseDefaultGateway(routes, "eth0"), "192.168.1.1");
  EXPECT_EQ(findra::ParseDefaultGateway(routes, "wlan0"), "");
  EXPECT_EQ(findra::ParseDefaultGateway("", "eth0"), "");
}

TEST(LocalNetParams, NameServersInOrderIpv4Only) {
  EXPECT_EQ(findra::ParseNameservers("# local\nnameserver 10.0.0.2\nnameserver fe80::1\nsearch lan\n"
                                     "nameserver 10.0.0.3\nnameserver\n"),
            (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
}

// The search starts at .2 and takes the lowest address that is neither the host's own nor taken.
// Host .2 with .3 taken gives .4, and with .2 and .4 taken the gap at .3 is used. A host that does
// not parse gives an empty string.
TEST(LocalNetParams, FreeAddressOfTheHostSubnet) {
  struct Case {
    const char* host;
    std::vector<std::string> taken;
    const char* expected;
  } cases[] = {
      {"192.168.1.37", {}, "192.168.1.2"},
      {"192.168.1.2", {"192.168.1.3"}, "192.168.1.4"},
      {"127.0.0.1", {"127.0.0.2", "127.0.0.4"}, "127.0.0.3"},
      {"not an address", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(findra::PickFreeAddress(c.host, c.taken), c.expected) << c.host;
  // With .2 to .254 taken and .1 the host's own, nothing is left, and .255 is not offered.
  std::vector<std::string> all;
  for (int i = 2; i <= 254; ++i) all.push_back("10.1.1." + std::to_string(i));
  EXPECT_EQ(findra::PickFreeAddress("10.1.1.1", all), "");
}

// Device a sets only its kind and gets eight channels, all on. Device b asks for two channels but
// gives one state, so the missing one is filled with 0 and "1" becomes "10". Serial and MAC must
// differ between devices that set neither.
TEST(DevSimConfig, KindsFillTheirDefaults) {
  DevSimConfig config;
  std::string error;
  ASSERT_TRUE(
      ParseDevSimConfig("[device a]\nkind = nvr\n; comment\n[device b]\nkind = decoder  # trailing\n"
                        "address = 127.0.0.9\nchannels = 2\nchannel_states = 1\n",
                        config, &error))
      << error;
  ASSERT_EQ(config.devices.size(), 2u);
  EXPECT_EQ(config.devices[0].model, "NVR-8");
  EXPECT_EQ(config.devices[0].channels, 8);
  EXPECT_EQ(config.devices[0].channelStates, "11111111");
  EXPECT_EQ(config.devices[1].model, "Kelvar-D1");
  EXPECT_EQ(config.devices[1].channelStates, "10");
  EXPECT_NE(config.devices[0].serial, config.devices[1].serial);
  EXPECT_NE(config.devices[0].mac, config.devices[1].mac);
}

TEST(DevSimConfig, TheDemoConfigurationIsValid) {
  DevSimConfig config;
  std::string error;
  EXPECT_TRUE(ParseDevSimConfig(kavo::test::ReadFile(DEVSIM_DEMO_CONFIG), config, &error)) << error;
  // The count is fixed here, so adding a device to the demo configuration means changing this
  // number too.
  EXPECT_EQ(config.devices.size(), 5u);
}

// Errors found while reading a line carry its number, counted from 1 with the section header
// included. The address and codec checks name the device instead.
TEST(DevSimConfig, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[device a]\ncolour = red\n", "line 2: unknown key colour"},
      {"[device a]\nport = many\n", "line 2: expected a number for port"},
      {"[search]\nport = 70000\n", "line 2: expected port = number"},
      {"[bogus]\n", "line 1: unknown section [bogus]"},
      {"port = 1\n", "line 1: key outside a section"},
      {"[device a\n", "line 1: unterminated section"},
      {"[device a]\naddress = 10.0.0\n", "device a: address must be an IPv4 address"},
      {"[device a]\naddress = cam.local\n", "device a: address must be an IPv4 address"},
      {"[device a]\nlive_codec = VP8\n", "device a: live_codec is H264 or H265"},
  };
  for (const Case& c : cases) {
    DevSimConfig config;
    std::string error;
    EXPECT_FALSE(ParseDevSimConfig(c.text, config, &error));
    // The expected text need only occur somewhere in the message, so wording around it may change
    // freely.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// The key matches in any letter case and also as the end of a longer name, as in NewPassword, and
// the space after the equals sign is kept. Only a value between two quotes is masked: an unquoted
// one, one whose quote never closes and the key PasswordX come back unchanged. The text that ends
// inside the key checks that the search stops at the end of the input.
TEST(SimJournal, MasksPasswordsInBodies) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"<PlayEntry  Username=\"admin\" Password=\"pa ss\" Url=\"rtsp://x\" />",
       "<PlayEntry  Username=\"admin\" Password=\"***\" Url=\"rtsp://x\" />"},
      {"password =\t\"a\" PASSWORD=\"b\"", "password =\t\"***\" PASSWORD=\"***\""},
      {"NewPassword=\"c\"", "NewPassword=\"***\""},
      {"Password=plain PasswordX=\"d\" Password=\"open", "Password=plain PasswordX=\"d\" Password=\"open"},
      {"Passwor", "Passwor"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CSimJournal::Redact(c.in), c.want) << c.in;
}

// A line of three times kMaxLine keeps its first kMaxLine bytes and a note of its original length.
TEST(SimJournal, LongLinesAreCutAndOldLinesGo) {
  CSimJournal journal;
  journal.Add(std::string(CSimJournal::kMaxLine * 3, 'x'));
  ASSERT_EQ(journal.Lines().size(), 1u);
  EXPECT_EQ(journal.Lines()[0],
            std::string(CSimJournal::kMaxLine, 'x') + " ...(" + std::to_string(CSimJournal::kMaxLine * 3) + " bytes)");
  for (size_t i = 0; i < CSimJournal::kMaxLines + 10; ++i) journal.Add("line " + std::to_string(i));
  // The check is an upper bound, so it holds whether old lines go one at a time or in batches; the
  // newest line must still be last.
  EXPECT_LE(journal.Lines().size(), CSimJournal::kMaxLines);
  EXPECT_EQ(journal.Lines().back(), "line " + std::to_string(CSimJournal::kMaxLines + 9));
}

// Both ways of adding a device draw on one id counter, hence 1 and then 2.
TEST(FakeMirtelCtrl, RecordsCallsAndRaisesEvents) {
  FakeMirtelCtrl fake;
  devctl_test::RecordingSink sink;
  fake.Advise(&sink);
  EXPECT_EQ(fake.AddDevice("127.0.0.2", 8091, "admin", "pw"), 1);
  EXPECT_EQ(fake.AddDeviceNat("SN1", 8091, "admin", "pw"), 2);
  fake.SetResult("SendSystemMsg", MIRTEL_E_OFFLINE);
  // WriteAUXStringEx is recorded as SendSystemMsg and returns the result set for that name, so a
  // test sets and checks just one of the two.
  EXPECT_EQ(fake.WriteAUXStringEx(1, "SYSTEM_CONTROL_MESSAGE", 1012, 0, ""), MIRTEL_E_OFFLINE);
  fake.NvrReplayControl(1, 2, 7, 0, nullptr);
  EXPECT_EQ(fake.CallsOf("AddDevice"), std::vector<std::string>{"AddDevice(127.0.0.2,8091,admin,pw)"});
  EXPECT_EQ(fake.CallsOf("SendSystemMsg"), std::vector<std::string>{"SendSystemMsg(1,SYSTEM_CONTROL_MESSAGE,1012,0,)"});
  EXPECT_EQ(fake.CallsOf("NvrReplayControl"), std::vector<std::string>{"NvrReplayControl(1,2,7,0,(null))"});
  fake.RaiseAux(1, 3, 1021, "t");
  fake.RaiseStatus(2, MIRTEL_STATUS_LOGIN_OK);
  ASSERT_EQ(sink.Events().size(), 2u);
  // The channel sits in the top byte and the code in the low bits: 3 shifted left by 24, plus 1021
  // (0x3FD), is 0x030003FD.
  EXPECT_EQ(sink.Events()[0].a, 0x030003FD);
  EXPECT_EQ(sink.Statuses(2), std::vector<long>{MIRTEL_STATUS_LOGIN_OK});
}

TEST(FakeFindraCtrl, ServesResultsAndRecordsChanges) {
  FakeFindraCtrl fake;
  // The block starts zeroed, so the fields nobody sets show up as the empty places in the recorded
  // SetDevNetInfo call.
  _FINDRA_DEV_INFO block{};
  kavo::CopyField(block.szSerial, "SN1");
  fake.AddResult(block);
  fake.SetLocalNetParam(1, "255.255.255.0");
  fake.SetResult("RestoreDev", FINDRA_E_REFUSED);
  EXPECT_EQ(fake.GetDevCount(), 1);
  _FINDRA_DEV_INFO out;
  ASSERT_EQ(fake.GetDevInfo(0, &out, sizeof out), FINDRA_OK);
  EXPECT_STREQ(out.szSerial, "SN1");
  // The call with a bad index must leave out as it was, since the serial read into it before is
  // sent on and checked at the end.
  EXPECT_EQ(fake.GetDevInfo(1, &out, sizeof out), FINDRA_E_INDEX);
  kavo::CopyField(out.szIP, "127.0.0.9");
  EXPECT_EQ(fake.SetDevNetInfo(0, &out, sizeof out), FINDRA_OK);
  EXPECT_EQ(fake.RestoreDev(0, &out, sizeof out), FINDRA_E_REFUSED);
  EXPECT_EQ(fake.GetLocalNetParam(1), "255.255.255.0");
  EXPECT_EQ(fake.CallsOf("SetDevNetInfo"), std::vector<std::string>{"SetDevNetInfo(0,127.0.0.9,,,,)"});
  // The refused RestoreDev also leaves its block here, after the one from SetDevNetInfo.
  ASSERT_EQ(fake.SentBlocks().size(), 2u);
  EXPECT_STREQ(fake.SentBlocks()[1].szSerial, "SN1");
}

}  // namespace
