// The six entry points, called as the host calls them, against the
// simulated recorder: the container's life, the pop-up path that comes back
// without a close, the window's rectangle, the language files and the
// pre-translation of keys.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenConfig.h"
#include "haldenconfig/HaldenStrings.h"
#include "sdk/dravik/DravikProtocol.h"
#include "tests/haldenconfig/HaldenTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/silentcam/SilentCamera.h"

using namespace halden_test;

namespace {

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = StartRecorder(4);
    ASSERT_TRUE(sim);
    host = MakeHostWindow();
  }
  void TearDown() override {
    Halden_CloseDlgByKavo();
    Halden_LoadLanguage(HaldenLanguage_CN);
    host.reset();
  }
  long Init(const char* password = kPassword) {
    return Halden_ConfigInitKavo("127.0.0.1", sim->Port(), kUser, password);
  }
  QWidget* Container() { return host->findChild<QWidget*>(QStringLiteral("2000")); }
  int Containers() { return static_cast<int>(host->findChildren<QWidget*>(QStringLiteral("2000")).size()); }
  QString Message() {
    auto* text = host->findChild<QLabel*>(QStringLiteral("2326"));
    return text ? text->text() : QString();
  }

  std::unique_ptr<CNvrSim> sim;
  std::unique_ptr<QWidget> host;
};

TEST_F(ExportsTest, ContainerLivesFromInitToCloseAndOnlyThen) {
  const HaldenRect none{0, 0, 0, 0};
  EXPECT_EQ(Halden_ShowConfigByKavo(0, host.get(), none), 0) << "no container yet";
  EXPECT_EQ(Halden_MoveWindow(1), 1);
  EXPECT_EQ(Halden_CloseDlgByKavo(), 0);
  const long handle = Init();
  EXPECT_GT(handle, 0);
  EXPECT_EQ(Containers(), 0) << "init makes no window";
  EXPECT_EQ(Halden_ShowConfigByKavo(handle, host.get(), none), 1);
  EXPECT_EQ(Containers(), 1);
  EXPECT_EQ(Halden_MoveWindow(0), 1);
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == 1; }));
  EXPECT_EQ(Halden_CloseDlgByKavo(), 1);
  EXPECT_EQ(Containers(), 0);
  EXPECT_EQ(Halden_CloseDlgByKavo(), 0);
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 0; })) << "close logs out";
}

// A recorder that takes the connection and never answers holds the login
// for its whole time-out; the host's thread goes on meanwhile (its timers
// fire, its posted work runs), and the login then fails.
TEST_F(ExportsTest, ASilentRecorderLeavesTheHostAnswering) {
  kavo::test::CSilentCamera silent;
  ASSERT_TRUE(silent.Start());
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  const long handle = Halden_ConfigInitKavo("127.0.0.1", silent.Port(), kUser, kPassword);
  tick.stop();
  EXPECT_LE(handle, 0) << "no login without an answer";
  EXPECT_GT(silent.Accepted(), 0);
  EXPECT_GE(ticks, 10) << "the host's timers ran during the login";
}

TEST_F(ExportsTest, PopUpPathReusesTheOneWindowAndEndsTheOldSession) {
  const long first = Init();
  ASSERT_GT(first, 0);
  ASSERT_EQ(Halden_ShowConfigByKavo(first, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  QWidget* window = Container();
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == 1; }));

  auto other = std::make_unique<QWidget>();
  other->resize(800, 600);
  other->show();
  const long second = Init();
  EXPECT_GT(second, first);
  EXPECT_EQ(Halden_ShowConfigByKavo(second, other.get(), HaldenRect{0, 0, 0, 0}), 1);
  EXPECT_EQ(Containers(), 0) << "moved to the new parent";
  auto all = other->findChildren<QWidget*>(QStringLiteral("2000"));
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all.front(), window) << "never created twice";
  EXPECT_EQ(sim->LoginCount(), 2);
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 1; })) << "the first session was logged out";
  EXPECT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == 2; })) << "the new recorder is asked";

  // A failed login on reuse leaves no session behind: 0, not the old handle.
  EXPECT_EQ(Init("wrong"), 0);
  EXPECT_EQ(Halden_ShowConfigByKavo(0, other.get(), HaldenRect{0, 0, 0, 0}), 1);
  EXPECT_EQ(other->findChild<QLabel*>(QStringLiteral("2326"))->text(),
            QStringLiteral("设备拒绝了登录：用户名或密码错误"));
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 0; }));
  Halden_CloseDlgByKavo();
}

TEST_F(ExportsTest, WindowTakesTheRectangleSizeAndIsCentredInItsParent) {
  ASSERT_GT(Init(), 0);
  struct Case {
    HaldenRect rect;
    QSize size;
  };
  const QSize own(800, 600);
  for (const Case& c :
       {Case{{0, 0, 0, 0}, own}, Case{{10, 20, 10, 300}, own}, Case{{5, 5, 900, 5}, own}, Case{{500, 0, 100, 300}, own},
        Case{{0, 0, 900, 700}, {900, 700}}, Case{{100, 50, 500, 450}, {400, 400}}}) {
    ASSERT_EQ(Halden_ShowConfigByKavo(0, host.get(), c.rect), 1);
    QWidget* window = Container();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), c.size) << c.rect.left << "," << c.rect.right;
    EXPECT_EQ(window->pos(), QPoint((1016 - c.size.width()) / 2, (758 - c.size.height()) / 2));
    EXPECT_TRUE(window->isVisible());
  }
}

TEST_F(ExportsTest, LanguageFilesOverlayTheBuiltInTexts) {
  // The program folder (the test's own) holds both language files.
  struct Case {
    int code;
    const char* page0;
    const char* notLoggedIn;
  };
  for (const Case& c :
       {Case{2, "General Settings", "Please log in to the device first"}, Case{1, "常規設定", "請先登入該設備"},
        Case{0, "常规设置", "请先登录该设备"}, Case{7, "常规设置", "请先登录该设备"}}) {
    EXPECT_EQ(Halden_LoadLanguage(static_cast<HaldenLanguage_Code>(c.code)), 1);
    EXPECT_EQ(halden::LoadStr(1031), QString::fromUtf8(c.page0)) << c.code;
    EXPECT_EQ(halden::LoadStr(1134), QString::fromUtf8(c.notLoggedIn)) << c.code;
  }
  // A folder without the file keeps the texts in use.
  const std::string empty = kavo::test::MakeTempDir("no-language");
  halden::SelectLanguage(2, empty);
  EXPECT_EQ(halden::LoadStr(1031), QStringLiteral("常规设置"));

  // The container takes the names of the language chosen.
  Halden_LoadLanguage(HaldenLanguage_EN);
  ASSERT_GT(Init(), 0);
  ASSERT_EQ(Halden_ShowConfigByKavo(0, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  auto* tree = host->findChild<QTreeWidget*>(QStringLiteral("2016"));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("General"));
  EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("User Settings"));
  EXPECT_EQ(halden::g_arrConfigPage[8].strName, QStringLiteral("Record Schedule"));
  Halden_CloseDlgByKavo();
  Halden_LoadLanguage(HaldenLanguage_CN);
  halden::ReloadConfigPageNames();
}

TEST_F(ExportsTest, EnterAndEscapeInsideTheContainerNeverReachTheHost) {
  ASSERT_GT(Init(), 0);
  ASSERT_EQ(Halden_ShowConfigByKavo(0, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  QWidget* page = host->findChild<QWidget*>(QStringLiteral("2001"));
  ASSERT_TRUE(page);
  auto* field = new QLineEdit(page);
  auto* button = new QPushButton(page);
  auto* outside = new QLineEdit(host.get());
  struct Case {
    QObject* receiver;
    int key;
    int consumed;
  };
  for (const Case& c : {Case{field, Qt::Key_Escape, 1}, Case{field, Qt::Key_Return, 1}, Case{field, Qt::Key_Enter, 1},
                        Case{button, Qt::Key_Return, 0}, Case{button, Qt::Key_Escape, 1}, Case{field, Qt::Key_Tab, 0},
                        Case{outside, Qt::Key_Escape, 0}, Case{host.get(), Qt::Key_Return, 0}}) {
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    EXPECT_EQ(DllPreTranslateMessage(c.receiver, &press), c.consumed) << c.key;
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  EXPECT_EQ(DllPreTranslateMessage(field, &release), 0);
  EXPECT_EQ(DllPreTranslateMessage(nullptr, &release), 0);
  EXPECT_EQ(DllPreTranslateMessage(field, nullptr), 0);
}

}  // namespace
