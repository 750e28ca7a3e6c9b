// The serial PTZ keyboard: its settings line and file, the packing of bursts
// into "trans" texts, and the reader on a real kernel pseudo-terminal whose
// bytes reach a simulated camera over device control.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>

#include <chrono>
#include <fstream>
#include <functional>

#include "core/AppUtils.h"
#include "ptz/CKbConfig.h"
#include "ptz/CPTZKeyboardCtrl.h"
#include "ptz/IPtzHost.h"
#include "ptz/KeyboardParams.h"
#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/MirtelCtrl.h"
#include "sys/DialogService.h"
#include "sys/MsgTarget.h"
#include "sys/RegistryStore.h"
#include "sys/StringTable.h"
#include "tests/devctl/DevctlSupport.h"
#include "tests/ptz/PtzTestSupport.h"

using namespace ptz;

namespace {

using ptz_test::PumpUntil;

// The valid line the tests share. Its COMPort=3 matches the COM3 value that Pty writes, so a
// reader started on this line opens the pseudo-terminal; change one and the other must follow.
const char kLine[] = "Switch=1,COMPort=3,BandRate=9600,DataBits=8,StopBits=10,Verify=NONE,FlowControl=NONE";

// The exact text expected for one packed command, with real line ends between its parts. The hex
// has two lowercase digits a byte, so the byte 0xA0 is written a0.
std::string Trans(const std::string& hex) { return "<xml>\n<cmd>trans</cmd>\n<data>" + hex + "</data>\n</xml>"; }
// The camera's journal keeps a text on one line: line ends become blanks.
std::string Journaled(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return "cam1 ptz " + text;
}

// A pseudo-terminal pair: the keyboard's side is the slave, the test types on
// the master. COM3 points at the slave.
struct Pty {
  // -1 marks an end that was never opened, which the destructor then leaves alone.
  int master = -1, slave = -1;
  std::string path;
  Pty() {
    char name[128] = {};
    // Raw from the start, as a keyboard's line is: no line buffering before
    // the reader has set the port up.
    termios raw{};
    cfmakeraw(&raw);
    // If no pair can be opened, path stays empty; a test checks that before it uses the terminal.
    if (openpty(&master, &slave, name, &raw, nullptr) == 0) path = name;
    kavo::RegistryStore::WriteValue(KeyboardPortKey(), "COM3", path);
  }
  ~Pty() {
    // Without this a later test would find COM3 still pointing at a terminal that is gone.
    kavo::RegistryStore::DeleteValue(KeyboardPortKey(), "COM3");
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void Type(const std::string& bytes) const {
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on.
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  }
};

}  // namespace

TEST(PtzKeyboard, ParamsLineTable) {
  // The last columns hold parsed codes, not the numbers in the line. StopBits 10, 15 and 20 give
  // 0, 1 and 2, and 99 falls back to 0. Verify NONE, ODD, EVEN, MARK and SPACE give 0 to 4, and
  // lowercase "odd" counts as 0. Values are taken by position, so the keys a to g work too, but
  // six or eight fields are refused.
  struct Row {
    const char* line;
    bool ok;
    int sw, port, baud, bits, stop, parity;
  } rows[] = {
      {kLine, true, 1, 3, 9600, 8, 0, 0},
      {"Switch=0,COMPort=12,BandRate=2400,DataBits=7,StopBits=15,Verify=ODD,FlowControl=HARDWARE", true, 0, 12, 2400, 7,
       1, 1},
      {"Switch=1,COMPort=1,BandRate=19200,DataBits=5,StopBits=20,Verify=EVEN,FlowControl=NONE", true, 1, 1, 19200, 5, 2,
       2},
      {"a=1,b=2,c=4800,d=6,e=99,f=MARK,g=", true, 1, 2, 4800, 6, 0, 3},
      {"a=1,b=2,c=4800,d=6,e=20,f=SPACE,g=", true, 1, 2, 4800, 6, 2, 4},
      {"a=1,b=2,c=4800,d=6,e=20,f=odd,g=", true, 1, 2, 4800, 6, 2, 0},
      {"Switch=1,COMPort=3,BandRate=9600,DataBits=8,StopBits=10,Verify=NONE", false, 0, 0, 0, 0, 0, 0},
      {"Switch=1,COMPort=3,BandRate=9600,DataBits=8,StopBits=10,Verify=NONE,FlowControl=NONE,x=1", false, 0, 0, 0, 0, 0,
       0},
      {"", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    KeyboardSettings s;
    // A marker that no row has as its port: still finding 77 after a refused line shows that the
    // parser left the port alone.
    s.nPort = 77;
    EXPECT_EQ(ParseKeyboardParams(r.line, s), r.ok) << r.line;
    if (!r.ok) {
      EXPECT_EQ(s.nPort, 77) << r.line;
      continue;
    }
    EXPECT_EQ(s.nSwitch, r.sw) << r.line;
    EXPECT_EQ(s.nPort, r.port) << r.line;
    EXPECT_EQ(s.nBaudRate, r.baud) << r.line;
    EXPECT_EQ(s.nDataBits, r.bits) << r.line;
    EXPECT_EQ(s.nStopBits, r.stop) << r.line;
    EXPECT_EQ(s.nParity, r.parity) << r.line;
  }
}

TEST(PtzKeyboard, FileBoundsAndAtomicWrite) {
  const std::string path = GetAppPath() + "kb-test.txt";
  std::string line;
  EXPECT_FALSE(ReadParamsFile(path, line));  // missing
  // The lower bound from both sides: 49 bytes are refused, 50 are read whole.
  std::ofstream(path, std::ios::binary) << std::string(49, 'x');
  EXPECT_FALSE(ReadParamsFile(path, line));
  std::ofstream(path, std::ios::binary) << std::string(50, 'y');
  ASSERT_TRUE(ReadParamsFile(path, line));
  EXPECT_EQ(line, std::string(50, 'y'));
  std::ofstream(path, std::ios::binary) << std::string(400, 'z');
  ASSERT_TRUE(ReadParamsFile(path, line));
  // A file that is too long is cut and not refused: of its 400 bytes the first 127 are kept.
  EXPECT_EQ(line.size(), 127u);
  ASSERT_TRUE(WriteParamsFile(path, kLine));
  ASSERT_TRUE(ReadParamsFile(path, line));
  EXPECT_EQ(line, kLine);  // no line end added
  EXPECT_FALSE(WriteParamsFile(GetAppPath() + "no-such-dir/kb.txt", kLine));
}

TEST(PtzKeyboard, PackingAndPortChecks) {
  uint8_t bytes[40];
  // Each byte gets its own value, so a lost, repeated or swapped byte shows up in the comparison
  // below.
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  // The odd-sized command comes first and full ones of 16 follow: 20 bytes give 4 and 16, 33 give
  // 1, 16 and 16. Exact multiples of 16 have no short command, and no bytes give no command.
  struct {
    size_t n;
    std::vector<int> lens;
  } rows[] = {
      {1, {1}}, {16, {16}}, {20, {4, 16}}, {32, {16, 16}}, {33, {1, 16, 16}}, {0, {}},
  };
  for (auto& r : rows) {
    std::vector<KbCommand> cmds = PackKeyboardData(bytes, r.n);
    std::vector<int> lens;
    // Runs on across the commands of a row, so together they must hold the input in its typed
    // order, with nothing left over.
    size_t next = 0;
    for (const KbCommand& c : cmds) {
      lens.push_back(c.nLen);
      for (int i = 0; i < c.nLen; ++i) EXPECT_EQ(c.data[i], bytes[next++]);
    }
    EXPECT_EQ(lens, r.lens) << r.n;
    EXPECT_EQ(next, r.n);
  }
  const uint8_t a0 = 0xA0;
  EXPECT_EQ(PackKeyboardData(&a0, 1).at(0).text, Trans("a0"));
  EXPECT_EQ(PackKeyboardData(bytes, 20).at(0).text, Trans("01020304"));

  // Accepted ports run from 1 to 255. The text itself counts as well: " 3" and "0003" are refused
  // although both would read as 3.
  struct {
    const char* text;
    bool ok;
  } ports[] = {
      {"1", true}, {"255", true}, {"0", false},  {"256", false},  {"5x", false},
      {"", false}, {"-1", false}, {" 3", false}, {"0003", false},
  };
  for (auto& p : ports) EXPECT_EQ(ValidComPort(p.text, nullptr), p.ok) << p.text;
  EXPECT_EQ(KeyboardLine(1, 3, 9600, 8, 10, "NONE", "NONE"), kLine);
}

TEST(PtzKeyboard, PageRefusesABadPortAndSavesTheLine) {
  std::vector<QString> boxes;
  // The handler answers for the user, so no box blocks the test, and keeps each text. It holds
  // boxes by reference and is therefore taken out before the test ends.
  kavo::SetMsgBoxHandler([&](const kavo::MsgBoxRequest& r) {
    boxes.push_back(r.text);
    return kavo::MsgBoxAnswer::Ok;
  });
  // Must come before the page is made, as the page shows the file's values as soon as it is
  // constructed.
  ASSERT_TRUE(WriteParamsFile(KeyboardParamsPath(), kLine));
  CKbConfig page(nullptr);
  EXPECT_EQ(page.m_edtPort->text(), "3");
  EXPECT_EQ(page.m_cmbBaud->currentText(), "9600");
  for (const char* bad : {"0", "256", "5x"}) {
    page.m_edtPort->setText(bad);
    page.OnBnClickedBtnSave();
    // A refused port is not left in the field: it is replaced by 1, and one box is shown for each
    // refusal.
    EXPECT_EQ(page.m_edtPort->text(), "1") << bad;
  }
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], LoadString(277));
  std::string line;
  ASSERT_TRUE(ReadParamsFile(KeyboardParamsPath(), line));
  EXPECT_EQ(line, kLine);  // nothing written
  page.m_edtPort->setText("12");
  page.m_cmbEnable->setCurrentIndex(1);  // disabled: no reader is made
  // The third choice in each of these two lists; the saved line below shows them as StopBits=20
  // and FlowControl=SOFTWARE.
  page.m_cmbStopBits->setCurrentIndex(2);
  page.m_cmbFlow->setCurrentIndex(2);
  page.OnBnClickedBtnSave();
  ASSERT_TRUE(ReadParamsFile(KeyboardParamsPath(), line));
  EXPECT_EQ(line, "Switch=0,COMPort=12,BandRate=9600,DataBits=8,StopBits=20,Verify=NONE,FlowControl=SOFTWARE");
  EXPECT_EQ(boxes.back(), LoadString(261));
  kavo::SetMsgBoxHandler(nullptr);
}

TEST(PtzKeyboard, BytesOnThePtyReachTheCameraAsTransTexts) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  auto sim = devctl_test::StartDevSim(devctl_test::DevSimConfigText({{"cam1", "ipc", "127.0.0.2", ""}}));
  ASSERT_TRUE(sim);
  devctl_test::RecordingSink sink;
  CMirtelCtrl ctrl(devctl_test::FastOptions());
  ctrl.Advise(&sink);
  const long id = ctrl.AddDevice(sim->Address("cam1").c_str(), sim->ControlPort("cam1"), "admin",
                                 findra::GetFactoryLogin().password.c_str());
  ASSERT_TRUE(sink.WaitForStatus(id, MIRTEL_STATUS_LOGIN_OK));

  ASSERT_TRUE(WriteParamsFile(KeyboardParamsPath(), kLine));
  CPTZKeyboardCtrl reader;
  std::vector<std::string> got;
  // Keeps the text for the checks here and also sends it to the camera, so what is typed can be
  // followed to both ends.
  reader.m_onCommand = [&](const std::string& text) {
    got.push_back(text);
    ctrl.SendPtzCmd(id, text.c_str());
  };
  EXPECT_EQ(reader.StartHandleKCMsg(), 0);
  EXPECT_EQ(reader.StartHandleKCMsg(), 1);  // already running
  EXPECT_EQ(reader.DevicePath(), pty.path);
  // 0x11 and 0x13 are data here, not flow control.
  pty.Type(std::string("\x11\x13\xa0", 3));
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got.at(0), Trans("1113a0"));
  ASSERT_TRUE(sim->Journal().WaitFor(Journaled(Trans("1113a0")), 10000));
  // A burst of 20 bytes: 4 then 16.
  std::string burst;
  // The bytes 0xE0 to 0xF3, all different, so the two texts show exactly where the burst was
  // split.
  for (int i = 0; i < 20; ++i) burst += static_cast<char>(0xE0 + i);
  // Emptied before typing, so that the count of two below covers this burst alone.
  got.clear();
  pty.Type(burst);
  ASSERT_TRUE(PumpUntil([&] { return got.size() >= 2; }));
  EXPECT_EQ(got[0], Trans("e0e1e2e3"));
  EXPECT_EQ(got[1], Trans("e4e5e6e7e8e9eaebecedeeeff0f1f2f3"));
  ASSERT_TRUE(sim->Journal().WaitFor(Journaled(Trans("e4e5e6e7e8e9eaebecedeeeff0f1f2f3")), 10000));
  // Stopping wakes and joins the reader, then closes the port.
  EXPECT_EQ(reader.StopHandleKBMsg(), 0);
  EXPECT_FALSE(reader.Running());
  // A refused line keeps the old settings and the reader starts again on them.
  EXPECT_EQ(reader.SetKeyboardControlParams("Switch=1,COMPort=9"), -1);
  // The refused line named port 9. Finding the old path again shows that nothing was taken over
  // from it.
  EXPECT_EQ(reader.DevicePath(), pty.path);
  EXPECT_TRUE(reader.Running());
}

TEST(PtzKeyboard, SwitchedOffOrMissingPortOnlyWaits) {
  CPTZKeyboardCtrl reader;
  // Another test may have left a settings file behind, and the first start here needs it to be
  // missing.
  std::remove(KeyboardParamsPath().c_str());
  // A result of 1 means that this call started no reader, here for want of settings, in the test
  // above because one was running.
  EXPECT_EQ(reader.StartHandleKCMsg(), 1);  // no file
  EXPECT_FALSE(reader.Running());
  ASSERT_TRUE(
      WriteParamsFile(KeyboardParamsPath(),
                      "Switch=1,COMPort=200,BandRate=9600,DataBits=8,StopBits=10,Verify=NONE,FlowControl=NONE"));
  // Port 200 is within the accepted range, but its value leads to a path where no device exists.
  kavo::RegistryStore::WriteValue(KeyboardPortKey(), "COM200", GetAppPath() + "no-such-tty");
  // A port that cannot be opened is no start failure: the call gives 0 and the reader stays
  // running while it waits.
  EXPECT_EQ(reader.StartHandleKCMsg(), 0);
  EXPECT_TRUE(reader.Running());
  EXPECT_EQ(reader.StopHandleKBMsg(), 0);  // wakes it out of its retry wait
  EXPECT_FALSE(reader.Running());
  kavo::RegistryStore::DeleteValue(KeyboardPortKey(), "COM200");
}
