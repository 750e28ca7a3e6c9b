// The system information page: its fields from the recorder's answer, the
// phone link with its scrambled login (checked by descrambling it, as the
// phone does), and the QR code on the page, read back by zbar from a picture
// of the page.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "haldenconfig/CSystemInfoConfigDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "haldenconfig/PhoneLink.h"
#include "sdk/dravik/FakeDravik.h"
#include "sys/RegistryStore.h"
#include "tests/haldenconfig/HaldenTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace halden;
using namespace halden_test;

namespace {

// What the phone does with the scrambled text: the source bytes back, and
// whether both checks (the running sum in each pair and the six-digit sum)
// hold.
bool Descramble(const std::string& text, std::string* source) {
  // A character outside the alphabet makes find return npos, which becomes -1 as an int. The pair
  // loop tests for that, and the six-digit check cannot match it, since its right side lies
  // between 0 and 63.
  auto index = [](char c) { return static_cast<int>(std::string(kScrambleAlphabet).find(c)); };
  // Six sum digits come first, then two digits per source byte, so the length has to be even. This
  // also keeps text[7 + 2 * i] in range in the loop below.
  if (text.size() < 6 || text.size() % 2) return false;
  source->clear();
  uint32_t sum = 0;
  for (size_t i = 0; 6 + 2 * i < text.size(); ++i) {
    const int hi = index(text[6 + 2 * i]), lo = index(text[7 + 2 * i]);
    if (hi < 0 || lo < 0 || (hi >> 4) > 3) return false;
    // The first digit of a pair holds the byte's top two bits above four bits of the running sum;
    // the second holds the low six bits. For the 'a' of "admin" at position 0, where key and
    // offset are both 0, the byte is 97 = 64 + 33, so the digits are 17 (1 in the top part, and 97
    // & 15 = 1) and 33.
    const uint8_t d = static_cast<uint8_t>(((hi >> 4) << 6) | lo);
    // Takes off the key of this position first and then adds the position's offset back. The cast
    // to eight bits lets a result past 255 wrap around.
    const uint8_t s = static_cast<uint8_t>((d ^ ScrambleKey(i)) + i % kScrambleModulus);
    // The sum runs over the descrambled bytes and includes the current one, so it is updated
    // before the pair's four check bits are compared.
    sum += s;
    if ((hi & 0x0F) != static_cast<int>(sum & 0x0F)) return false;
    *source += static_cast<char>(s);
  }
  // The sum is written in base 64, lowest digit first. Three empty fields give the source ":@", 58
  // + 64 = 122, so the digits are 58, 1, 0, 0, 0, 0. The largest shift is 30, within the 32 bits
  // of the sum.
  for (int k = 0; k < 6; ++k)
    if (index(text[k]) != static_cast<int>((sum >> (6 * k)) & 0x3F)) return false;
  // The source is filled while the pairs are read, so its content counts only after a true result.
  return true;
}

// Takes everything from the marker to the end of the link, which works because BuildPhoneLink puts
// the scrambled text last. A link without the marker gives an empty text, and Descramble turns
// that down as too short.
std::string ScrambledPart(const std::string& link) {
  const std::string marker = "&q.php?s=";
  size_t at = link.find(marker);
  return at == std::string::npos ? std::string() : link.substr(at + marker.size());
}

std::string ZbarRead(const QImage& image) {
  // Counts up across calls, so each picture of one test run gets its own file name.
  static int counter = 0;
  const std::string path = kavo::test::HomeDir() + "page-qr" + std::to_string(++counter) + ".png";
  if (!image.save(QString::fromStdString(path))) return "";
  int status = -1;
  // The raw option leaves out the symbol type before the data, and the binary option asks for the
  // bytes without character conversion, so the output can be compared with the link directly.
  std::string out = kavo::test::RunCommand("zbarimg --nodbus -q --raw -Sbinary '" + path + "'", &status);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  // A picture that cannot be saved and a nonzero exit status both end as an empty text, which no
  // built link equals, so the caller's comparison fails.
  return status == 0 ? out : "";
}

TEST(PhoneLinkTest, ScrambledTextIsSixPlusTwoPerByteAndDescramblesToTheSource) {
  // The source is "admin:123456@NVR7300001", 5 + 1 + 6 + 1 + 10 = 23 bytes, and 6 + 2 * 23 = 52.
  EXPECT_EQ(ScrambleQRText("NVR7300001", "admin", "123456").size(), 52u) << "n = 23";
  // Besides a plain login, the cases cover empty fields, bytes outside printable ASCII that must
  // survive the trip, and a cloud id of 600 characters for the length limit.
  const std::vector<std::array<std::string, 3>> cases = {
      {"NVR7300001", "admin", "123456"},
      {"", "", ""},
      {"ID", "operator", std::string("\x80\xfe\xff\x01 \xd6\xd0", 7)},
      {std::string(600, 'c'), "admin", "pw"},
  };
  for (const auto& [cloud, user, password] : cases) {
    const std::string text = ScrambleQRText(cloud, user, password);
    // The limit applies to the joined text, so a source that is too long loses the end of the
    // cloud id first; user and password stand in front of it.
    const std::string source = (user + ":" + password + "@" + cloud).substr(0, kScrambleSourceLimit);
    EXPECT_EQ(text.size(), 6 + 2 * source.size());
    EXPECT_EQ(text.find_first_not_of(kScrambleAlphabet), std::string::npos);
    std::string back;
    ASSERT_TRUE(Descramble(text, &back)) << cloud.size();
    EXPECT_EQ(back, source);
    EXPECT_EQ(ScrambleQRText(cloud, user, password), text) << "the same source, the same text";
  }
  EXPECT_NE(ScrambleQRText("NVR7300001", "admin", "123457"), ScrambleQRText("NVR7300001", "admin", "123456"));
  // The key bytes the phone application shares.
  std::vector<int> keys;
  // Descramble calls ScrambleKey itself, so the round trips above would pass with any key
  // sequence. Comparing with fixed numbers is what catches a changed key.
  for (size_t i = 0; i < 12; ++i) keys.push_back(ScrambleKey(i));
  EXPECT_EQ(keys, (std::vector<int>{0, 158, 60, 218, 120, 23, 181, 83, 241, 143, 46, 204}));
  EXPECT_EQ(std::string(kScrambleAlphabet).size(), 64u);
}

TEST(PhoneLinkTest, LinkCarriesTheSiteSetting) {
  EXPECT_EQ(BuildPhoneLink(PhoneLinkSite{}, "XYZ"),
            "http://app.example.test/app/get.html?pkgname=com.vendari.app.vendari&ch=1&q.php?s=XYZ");
  const char* key = "HKEY_CURRENT_USER\\Software\\HaldenConfig";
  ASSERT_TRUE(kavo::RegistryStore::WriteValue(key, "PhoneLinkHost", "qr.example.test"));
  ASSERT_TRUE(kavo::RegistryStore::WriteValue(key, "PhoneLinkChannel", "42"));
  const PhoneLinkSite site = ReadPhoneLinkSite();
  EXPECT_EQ(BuildPhoneLink(site, "s"),
            "http://qr.example.test/app/get.html?pkgname=com.vendari.app.vendari&ch=42&q.php?s=s");
  // The stored values would otherwise change the links that later tests build. The link check
  // before this is an EXPECT, so the cleanup also runs when the link is wrong.
  kavo::RegistryStore::DeleteValue(key, "PhoneLinkHost");
  kavo::RegistryStore::DeleteValue(key, "PhoneLinkChannel");
}

TEST(SystemInfoPageTest, RecordersAnswerFillsTheFieldsAndThePageShowsItsQrCode) {
  auto sim = StartRecorder(4);
  ASSERT_TRUE(sim);
  auto host = MakeHostWindow();
  ManualTime time;
  CTessarDlg dlg;
  ASSERT_GT(LogIn(dlg, "127.0.0.1", sim->Port(), kUser, kPassword), 0);
  ASSERT_TRUE(dlg.Create(host.get()));
  dlg.ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
  auto* page = dynamic_cast<CSystemInfoConfigDlg*>(dlg.Page(kPageSystemInfo));
  ASSERT_TRUE(page);
  auto* hint = page->findChild<QLabel*>(QStringLiteral("11006"));
  ASSERT_TRUE(hint);
  EXPECT_TRUE(hint->text().isEmpty());
  // MatchRecursive also finds entries below the top level of the tree. The [0] relies on an entry
  // with exactly this text.
  dlg.Tree()->setCurrentItem(
      dlg.Tree()->findItems(QStringLiteral("系统信息"), Qt::MatchExactly | Qt::MatchRecursive)[0]);
  ASSERT_TRUE(PumpUntil([&] { return page->QrReady(); }));

  const NvrState state = sim->State();
  struct Field {
    int id;
    std::string value;
  };
  for (const Field& f : {Field{2021, state.productModel}, Field{2040, state.cloudId}, Field{2023, state.serialNumber},
                         Field{2198, std::to_string(state.channels)}, Field{2029, state.softwareVersion},
                         Field{2034, state.hardwareVersion}, Field{2037, state.releaseTime}}) {
    ASSERT_TRUE(page->Field(f.id)) << f.id;
    EXPECT_EQ(page->Field(f.id)->text().toStdString(), f.value) << f.id;
    EXPECT_TRUE(page->Field(f.id)->isReadOnly());
  }
  EXPECT_EQ(hint->text(), QStringLiteral("IOS/Android均可扫描二维码下载APP,通过APP扫描获得设备云ID"));
  std::string source;
  ASSERT_TRUE(Descramble(ScrambledPart(page->Link()), &source));
  EXPECT_EQ(source, std::string(kUser) + ":" + kPassword + "@" + state.cloudId);

  // The page as drawn, with the page background as the quiet zone.
  const QImage shot = page->grab().toImage();
  SaveShot(page, "halden_system_info");
  // A QRect made from two points includes both, so the cut-out is 271 by 271 pixels, which leaves
  // 21 pixels each way for the margins around the 250-pixel code.
  EXPECT_EQ(ZbarRead(shot.copy(QRect(QPoint(290, 295), QPoint(560, 565)))), page->Link());
}

// Puts the page on a fake SDK instead of the simulated recorder, so that a test can deliver an
// answer word for word, malformed ones included.
class SystemInfoAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake has to be installed before LogIn, because the handle from that login is the one
    // DeliverAnswer is given later.
    dravik::SetImplementation(&fake);
    host = MakeHostWindow();
    dlg = std::make_unique<CTessarDlg>();
    handle = LogIn(*dlg, "127.0.0.1", 8000, kUser, kPassword);
    ASSERT_TRUE(dlg->Create(host.get()));
    dlg->ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    page = dynamic_cast<CSystemInfoConfigDlg*>(dlg->Page(kPageSystemInfo));
    dlg->Tree()->setCurrentItem(
        dlg->Tree()->findItems(QStringLiteral("系统信息"), Qt::MatchExactly | Qt::MatchRecursive)[0]);
  }
  void TearDown() override {
    // The dialog goes while the fake is still installed and the host window still exists. The
    // global pointer is then cleared before the fake, a member of this fixture, is destroyed.
    dlg.reset();
    dravik::SetImplementation(nullptr);
  }
  // The pump lets the page work off the delivered answer before the test looks at it. A failed
  // ASSERT leaves this helper but not the calling test.
  void Answer(const std::string& text) {
    ASSERT_TRUE(fake.DeliverAnswer(handle, 3000, text));
    PumpMessages(0);
  }
  QString Text(int id) { return page->Field(id)->text(); }

  ManualTime time;
  FakeDravik fake;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<CTessarDlg> dlg;
  CSystemInfoConfigDlg* page = nullptr;
  int handle = 0;
};

TEST_F(SystemInfoAnswerTest, OnlyChildlessTopElementsFillFieldsAndEveryOneRebuildsTheCode) {
  Answer("<Outer ProductModel=\"X1\" CloudID=\"C1\"><Inner/></Outer>");
  EXPECT_TRUE(Text(2021).isEmpty()) << "an element with children fills nothing";
  ASSERT_TRUE(page->QrReady()) << "but the code is made, with an empty cloud id";
  std::string source;
  ASSERT_TRUE(Descramble(ScrambledPart(page->Link()), &source));
  EXPECT_EQ(source, std::string(kUser) + ":" + kPassword + "@");

  Answer("<SystemInfo ProductModel=\"NV-9\" CloudID=\"CLOUD-A\" Unknown=\"u\" HdNum=\"2\"/>");
  EXPECT_EQ(Text(2021), QStringLiteral("NV-9"));
  EXPECT_EQ(Text(2200), QStringLiteral("2"));
  // This answer has no CloudID. The code is rebuilt all the same, from the id the field still
  // shows.
  Answer("<SystemInfo SoftwareVersion=\"V5\"/>");
  EXPECT_EQ(Text(2021), QStringLiteral("NV-9")) << "fields keep their texts";
  ASSERT_TRUE(Descramble(ScrambledPart(page->Link()), &source));
  EXPECT_EQ(source, std::string(kUser) + ":" + kPassword + "@CLOUD-A") << "the shown cloud id";

  const std::string before = page->Link();
  Answer("<SystemInfo CloudID=\"");  // not well-formed: nothing changes
  EXPECT_EQ(page->Link(), before);
  EXPECT_EQ(Text(2040), QStringLiteral("CLOUD-A"));
}

TEST_F(SystemInfoAnswerTest, AnotherPasswordGivesAnotherCodeAndATooLongLinkKeepsThePrevious) {
  const std::string answer = "<SystemInfo CloudID=\"CLOUD-B\"/>";
  Answer(answer);
  const std::string first = page->Link();
  const QImage firstImage = page->QrImage();
  dlg->ResetSession();
  EXPECT_FALSE(page->QrReady()) << "the last recorder's code goes with its session";
  EXPECT_TRUE(Text(2040).isEmpty());
  EXPECT_TRUE(page->Link().empty());
  // The stored handle must be replaced, since Answer delivers to the session it names.
  handle = LogIn(*dlg, "127.0.0.1", 8000, kUser, "another-password");
  dlg->RequestPageConfig(kPageSystemInfo);
  Answer(answer);
  EXPECT_NE(page->Link(), first);
  EXPECT_NE(page->QrImage(), firstImage);

  const std::string kept = page->Link();
  // With the default site, 82 characters stand before the scrambled text, which adds 6 plus 2 per
  // source byte. A source of 468 bytes thus makes 82 + 6 + 936 = 1024 characters, just over the
  // limit. The field still takes the long id, so afterwards it and the code differ.
  Answer("<SystemInfo CloudID=\"" + std::string(700, 'L') + "\"/>");
  EXPECT_EQ(Text(2040).size(), 700);
  EXPECT_EQ(page->Link(), kept) << "a link over 1023 characters is not drawn";
  EXPECT_TRUE(page->QrReady());
}

TEST_F(SystemInfoAnswerTest, TheCodeFillsTheSame250PixelSquareWhateverItsVersion) {
  // The second id adds 199 source bytes and so 398 characters to the link, which needs a QR code
  // with more modules in the same square.
  for (const std::string& cloud : {std::string("S"), std::string(200, 'V')}) {
    Answer("<SystemInfo CloudID=\"" + cloud + "\"/>");
    ASSERT_TRUE(page->QrReady());
    const QImage shot = page->grab().toImage();
    const QRect square = CSystemInfoConfigDlg::QrRect();
    EXPECT_EQ(square.size(), QSize(250, 250));
    const QColor background(230, 229, 227);
    // The three finder patterns touch the square's corners; outside it is the page.
    for (QPoint corner : {square.topLeft(), square.topRight(), square.bottomLeft()})
      EXPECT_EQ(QColor(shot.pixel(corner)), QColor(Qt::black)) << corner.x() << "," << corner.y();
    // In Qt the right and bottom corners of a QRect are the last pixels inside it, so one step
    // outward is already the page.
    for (QPoint outside : {square.topLeft() - QPoint(1, 1), square.topRight() + QPoint(1, 0),
                           square.bottomLeft() + QPoint(0, 1), square.bottomRight() + QPoint(1, 1)})
      EXPECT_EQ(QColor(shot.pixel(outside)), background);
  }
}

}  // namespace
