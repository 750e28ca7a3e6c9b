// The LAN search against devsim's responder on the loopback broadcast address.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "sdk/findra/FactoryLogin.h"
#include "sdk/findra/FindraCtrl.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/PeerStop.h"
#include "sys/TextCodec.h"
#include "tests/devctl/DevctlSupport.h"

namespace {

const std::string kDevices = devctl_test::DevSimConfigText({
    {"cam1", "ipc", "127.0.0.2", "serial = CAM0001"},
    {"nvr1", "nvr", "127.0.0.3", "serial = NVR0001"},
    {"dvs1", "dvs", "127.0.0.4"},
    {"dec1", "decoder", "127.0.0.5"},
    {"own", "ipc", "127.0.0.6", "serial = OWN0001\npassword = changed-Pw1"},
});

class FindraEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = devctl_test::StartDevSim(kDevices);
    ASSERT_TRUE(sim);
    // Comes after the engine has started, as the search is given the engine's own port. A failed
    // assertion above leaves SetUp, so a null sim is not dereferenced.
    search = devctl_test::FastSearch(*sim);
  }

  // Searches until `count` devices answered; their blocks by serial.
  std::map<std::string, std::pair<long, _FINDRA_DEV_INFO>> SearchAll(long count = 5) {
    // Tests call SearchAll repeatedly without StopSearch in between, so starting a search that
    // already runs has to answer FINDRA_OK as well.
    EXPECT_EQ(search->StartSearch(), FINDRA_OK);
    // Waits at most 200 x 25 ms = 5 s, then goes on with what was found; a shortfall shows only in
    // the caller's checks.
    for (int i = 0; i < 200 && search->GetDevCount() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::map<std::string, std::pair<long, _FINDRA_DEV_INFO>> found;
    for (long i = 0; i < search->GetDevCount(); ++i) {
      _FINDRA_DEV_INFO block;
      EXPECT_EQ(search->GetDevInfo(i, &block, sizeof block), FINDRA_OK);
      // Keeps the index beside the block because SetDevNetInfo and RestoreDev address a device by
      // it. Two devices with one serial would share an entry, so a map of 5 means five different
      // serials.
      found[block.szSerial] = {i, block};
    }
    return found;
  }

  // Waits until a search reports the device at `address`.
  bool SeenAt(const std::string& serial, const std::string& address) {
    for (int i = 0; i < 200; ++i) {
      // Returns as soon as any one device is listed, perhaps not the wanted one or still with its
      // old address, which is why the loop asks again.
      auto found = SearchAll(1);
      // count() goes first because found[serial] would insert an empty block for a missing serial.
      if (found.count(serial) && address == found[serial].second.szIP) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  // Declared before search, so it is destroyed after it and the engine outlives the search that
  // talks to it.
  std::unique_ptr<CDevSim> sim;
  std::unique_ptr<CFindraCtrl> search;
};

TEST_F(FindraEndToEnd, SearchFindsEverySimulatedDeviceOnce) {
  auto found = SearchAll();
  EXPECT_EQ(search->GetDevCount(), 5);
  ASSERT_EQ(found.size(), 5u);
  const _FINDRA_DEV_INFO& cam = found["CAM0001"].second;
  EXPECT_STREQ(cam.szModel, "Kelvar-H5");
  EXPECT_STREQ(cam.szIP, "127.0.0.2");
  EXPECT_EQ(cam.nSecondPort, sim->ControlPort("cam1"));
  // The answer datagram carries no login, only the factoryLogin number, so these two texts are
  // filled in on the searching side.
  EXPECT_STREQ(cam.szLoginName, findra::GetFactoryLogin().user.c_str());
  EXPECT_STREQ(cam.szLoginPsw, findra::GetFactoryLogin().password.c_str());
  const _FINDRA_DEV_INFO& nvr = found["NVR0001"].second;
  EXPECT_STREQ(nvr.szModel, "NVR-8");
  EXPECT_EQ(nvr.nVideoPort + 1, sim->ControlPort("nvr1"));  // recorders: PtzPort = video port + 1
  // A device with its own password reports none.
  EXPECT_STREQ(found["OWN0001"].second.szLoginName, "");
  EXPECT_STREQ(found["OWN0001"].second.szLoginPsw, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several more rounds answer
  // Later answers of a known device must update its entry instead of adding one.
  EXPECT_EQ(search->GetDevCount(), 5);
  EXPECT_EQ(search->StopSearch(), FINDRA_OK);
}

TEST_F(FindraEndToEnd, BadIndexOrBufferIsRefused) {
  SearchAll();
  _FINDRA_DEV_INFO block{};
  // Five devices have the indexes 0 to 4, so 5 is the first one past the end.
  EXPECT_EQ(search->GetDevInfo(5, &block, sizeof block), FINDRA_E_INDEX);
  EXPECT_EQ(search->GetDevInfo(-1, &block, sizeof block), FINDRA_E_INDEX);
  // A block has 4124 bytes. One byte less is refused, and so is the right size with a null pointer
  // in the next check.
  EXPECT_EQ(search->GetDevInfo(0, &block, 4123), FINDRA_E_BUFFER);
  EXPECT_EQ(search->GetDevInfo(0, nullptr, 4124), FINDRA_E_BUFFER);
  EXPECT_EQ(search->SetDevNetInfo(9, &block, sizeof block), FINDRA_E_INDEX);
  EXPECT_EQ(search->RestoreDev(0, &block, 100), FINDRA_E_BUFFER);
}

TEST_F(FindraEndToEnd, NetworkChangeMovesTheDeviceAndItsControlPort) {
  auto found = SearchAll();
  // The binding copies the pair, so edits to block leave both found and the search's own list as
  // they were.
  auto [index, block] = found["CAM0001"];
  kavo::CopyField(block.szIP, "127.0.0.77");
  kavo::CopyField(block.szNetMask, "255.255.255.0");
  kavo::CopyField(block.szGateway, "127.0.0.1");
  ASSERT_EQ(search->SetDevNetInfo(index, &block, sizeof block), FINDRA_OK);
  EXPECT_TRUE(sim->Journal().WaitFor("cam1 netset ip=127.0.0.77 mask=255.255.255.0 gw=127.0.0.1", 5000));
  _FINDRA_DEV_INFO after;
  ASSERT_EQ(search->GetDevInfo(index, &after, sizeof after), FINDRA_OK);
  EXPECT_STREQ(after.szIP, "127.0.0.77");
  EXPECT_EQ(sim->Address("cam1"), "127.0.0.77");
  EXPECT_TRUE(SeenAt("CAM0001", "127.0.0.77"));

  // The device now answers its control port at the new address only.
  devctl_test::RecordingSink sink;
  // Declared after sink, so it is destroyed first and does not outlive the sink it reports to.
  CMirtelCtrl ctrl(devctl_test::FastOptions());
  ctrl.Advise(&sink);
  std::string password = findra::GetFactoryLogin().password;
  long moved = ctrl.AddDevice("127.0.0.77", sim->ControlPort("cam1"), "admin", password.c_str());
  // Same port and password as above; only the address differs, so a failed connection shows that
  // the device has left 127.0.0.2.
  long old = ctrl.AddDevice("127.0.0.2", sim->ControlPort("cam1"), "admin", password.c_str());
  EXPECT_TRUE(sink.WaitForStatus(moved, MIRTEL_STATUS_LOGIN_OK));
  EXPECT_TRUE(sink.WaitForStatus(old, MIRTEL_STATUS_CONNECT_FAILED));
}

TEST_F(FindraEndToEnd, ChangesNeedTheDevicesLogin) {
  auto found = SearchAll();
  auto [index, block] = found["OWN0001"];
  kavo::CopyField(block.szIP, "127.0.0.78");
  // No login in the block: the factory login is tried and refused.
  EXPECT_EQ(search->SetDevNetInfo(index, &block, sizeof block), FINDRA_E_REFUSED);
  kavo::CopyField(block.szLoginName, "admin");
  kavo::CopyField(block.szLoginPsw, "changed-Pw1");
  EXPECT_EQ(search->SetDevNetInfo(index, &block, sizeof block), FINDRA_OK);
  EXPECT_EQ(sim->Address("own"), "127.0.0.78");
  // A second change right after uses the device's fresh challenge.
  kavo::CopyField(block.szIP, "127.0.0.79");
  EXPECT_EQ(search->SetDevNetInfo(index, &block, sizeof block), FINDRA_OK);
  EXPECT_EQ(sim->Address("own"), "127.0.0.79");
  // Of the three changes only the first, without the device's login, was refused.
  EXPECT_EQ(sim->Journal().Count("own netset login refused"), 1u);
  for (const std::string& line : sim->Journal().Lines()) EXPECT_EQ(line.find("changed-Pw1"), std::string::npos);
}

TEST_F(FindraEndToEnd, InvalidSettingsAreRefused) {
  auto found = SearchAll();
  auto [index, block] = found["CAM0001"];
  kavo::CopyField(block.szIP, "not-an-address");
  EXPECT_EQ(search->SetDevNetInfo(index, &block, sizeof block), FINDRA_E_SETTINGS);
  EXPECT_EQ(sim->Address("cam1"), "127.0.0.2");
}

TEST_F(FindraEndToEnd, RestoreBringsBackTheFactorySettings) {
  auto found = SearchAll();
  auto [index, block] = found["NVR0001"];
  kavo::CopyField(block.szIP, "127.0.0.80");
  ASSERT_EQ(search->SetDevNetInfo(index, &block, sizeof block), FINDRA_OK);
  ASSERT_TRUE(SeenAt("NVR0001", "127.0.0.80"));
  found = SearchAll();
  ASSERT_EQ(search->RestoreDev(found["NVR0001"].first, &found["NVR0001"].second, sizeof block), FINDRA_OK);
  EXPECT_TRUE(sim->Journal().WaitFor("nvr1 restore", 5000));
  EXPECT_EQ(sim->Address("nvr1"), "127.0.0.3");
  EXPECT_TRUE(SeenAt("NVR0001", "127.0.0.3"));
}

TEST_F(FindraEndToEnd, NoAnswerTimesOut) {
  auto found = SearchAll();
  auto [index, block] = found["CAM0001"];
  // Switched off only after the search, so the index is still valid and the missing answer is the
  // sole cause of the error.
  ASSERT_TRUE(sim->SetPowered("cam1", false));
  EXPECT_EQ(search->RestoreDev(index, &block, sizeof block), FINDRA_E_TIMEOUT);
}

// The program's close raises the stop of every peer exchange: a change
// waiting for a device that went silent ends at once instead of after its
// tries (1.5 s here).
TEST_F(FindraEndToEnd, TheProgramsStopEndsAChangeWaitingForASilentDevice) {
  auto found = SearchAll();
  auto [index, block] = found["CAM0001"];
  ASSERT_TRUE(sim->SetPowered("cam1", false));
  using Clock = std::chrono::steady_clock;
  Clock::time_point stoppedAt{}, endedAt{};
  // The init captures copy index and block because C++17 does not let a lambda capture structured
  // bindings by name. mutable makes the copy of block writable, so its address is a non-const
  // pointer.
  std::thread change([&, index = index, block = block]() mutable {
    EXPECT_EQ(search->RestoreDev(index, &block, sizeof block), FINDRA_E_TIMEOUT);
    endedAt = Clock::now();
  });
  // Gives the thread time to send its request and start waiting, so that the stop meets an
  // exchange in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  stoppedAt = Clock::now();
  kavo::StopPeerExchanges();
  change.join();
  // The stop holds for the whole process. Left raised, it would also end the exchanges of tests
  // that run later.
  kavo::ResumePeerExchanges();
  // Without the stop about 1500 - 150 = 1350 ms of tries would remain, so a limit of 200 ms tells
  // the two apart. endedAt needs no lock since it is read after join().
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt).count(), 200);
}

TEST_F(FindraEndToEnd, HostParametersComeFromTheLoopbackInterface) {
  EXPECT_EQ(search->GetLocalNetParam(1), "255.0.0.0");
  EXPECT_EQ(search->GetLocalNetParam(2), "127.0.0.1");
  EXPECT_EQ(search->GetLocalNetParam(7), "");
  EXPECT_EQ(search->GetAutoIpAddr(), "127.0.0.2");
  SearchAll();  // the simulated devices take .2 to .6
  EXPECT_EQ(search->GetAutoIpAddr(), "127.0.0.7");
}

}  // namespace
