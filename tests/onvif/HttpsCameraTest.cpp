// An HTTPS camera: onvifsim behind TLS with a certificate the test makes
// with openssl. The client reads device information and stream addresses
// over it, pins the camera's key at first contact, and refuses the same
// address when it shows another key.
#include <gtest/gtest.h>

#include <string>

#include "LoopbackTestUtil.h"
#include "core/DeviceBlocks.h"
#include "sdk/vistel/Vistel.h"
#include "sdk/vistel/VistelOptions.h"
#include "sys/SysLog.h"
#include "tests/support/TestSupport.h"
#include "tools/onvifsim/OnvifSim.h"

namespace {

const bool kLoopbackScope = onviftest::ForceLoopbackScope();

// Holds the paths of the PEM files, not their contents.
struct TestCert {
  std::string cert, key;
};

// A fresh self-signed certificate with its own key, as a camera makes one.
TestCert MakeCert(const std::string& name) {
  // The directory name comes back with its trailing slash, so the file names are appended
  // directly.
  const std::string dir = kavo::test::MakeTempDir("tls-" + name);
  TestCert c{dir + "cert.pem", dir + "key.pem"};
  int status = -1;
  // -nodes leaves the key without a passphrase, so the simulator can load it unattended.
  kavo::test::RunCommand(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=camera -keyout " +
          c.key + " -out " + c.cert + " 2>&1",
      &status);
  EXPECT_EQ(status, 0) << "openssl could not make the test certificate";
  return c;
}

// Port 0 lets the simulator find a free one; the pinning test passes a number to come back at the
// same address.
COnvifSim::Options TlsCamera(const TestCert& cert, int port = 0) {
  COnvifSim::Options o;
  o.users = {{"admin", "s3cret"}};
  o.tlsCert = cert.cert;
  o.tlsKey = cert.key;
  o.port = port;
  o.rtspBase = "rtsp://127.0.0.1:8554";
  return o;
}

TEST(HttpsCamera, DeviceInformationAndStreamAddressOverTls) {
  ASSERT_TRUE(kLoopbackScope);
  const TestCert cert = MakeCert("a");
  COnvifSim sim(TlsCamera(cert));
  ASSERT_TRUE(sim.Start());
  const std::string url = sim.DeviceUrl();
  // rfind with position 0 looks at the start only, so this is a prefix test.
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;

  OnvifDevInfoBlock b{};
  ASSERT_EQ(OVF_GetDevInfo(url.c_str(), "admin", "s3cret", &b), 0);
  EXPECT_STREQ(b.szModel, "onvifsim");
  EXPECT_STREQ(b.szSerialNumber, ("SIM-" + std::to_string(sim.port())).c_str());
  ASSERT_GE(b.nProfileCount, 1);
  EXPECT_STREQ(b.profiles[0].szUri, "rtsp://127.0.0.1:8554/stream1");
  EXPECT_EQ(std::string(b.szMediaServiceUrl).rfind("https://", 0), 0u) << "the services are HTTPS too";
  EXPECT_EQ(OVF_GetDevInfo(url.c_str(), "admin", "wrong", &b), -99) << "credentials still count inside TLS";

  // The first successful contact wrote the pin. The line starts with host and port together, so a
  // camera on another port has its own entry.
  const std::string pins = kavo::test::ReadFile(kavo::test::HomeDir() + "Config/OnvifTlsPins.txt");
  EXPECT_EQ(pins.rfind("127.0.0.1:" + std::to_string(sim.port()) + " sha256//", 0), 0u) << pins;
}

TEST(HttpsCamera, AnotherKeyAtAPinnedAddressIsRefused) {
  ASSERT_TRUE(kLoopbackScope);
  // Two runs of openssl give two keys. The subject is the same in both, so the client can tell
  // them apart only by the key.
  const TestCert first = MakeCert("first"), second = MakeCert("second");
  // The first simulator stops at the end of the inner scope, which frees its port for the second
  // one; only the number is carried over.
  int port = 0;
  {
    COnvifSim sim(TlsCamera(first));
    ASSERT_TRUE(sim.Start());
    port = sim.port();
    OnvifDevInfoBlock b{};
    ASSERT_EQ(OVF_GetDevInfo(sim.DeviceUrl().c_str(), "admin", "s3cret", &b), 0);
  }
  std::string log;
  // Collects the log lines so that the refusal can be traced to the pin and not to some other
  // connection failure.
  kavo::SetLogSink([&log](int, const std::string& line) { log += line + "\n"; });
  COnvifSim impostor(TlsCamera(second, port));
  ASSERT_TRUE(impostor.Start());
  OnvifDevInfoBlock b{};
  EXPECT_NE(OVF_GetDevInfo(impostor.DeviceUrl().c_str(), "admin", "s3cret", &b), 0);
  kavo::SetLogSink(nullptr);
  EXPECT_NE(log.find("another certificate key than the one pinned"), std::string::npos) << log;
  // Refusing is not enough: the key has to be checked before the request goes out, so the impostor
  // must have seen no operation at all.
  for (const std::string& op : impostor.Operations())
    ADD_FAILURE() << "the impostor received " << op << ": nothing may be sent before the key matches";
}

}  // namespace
