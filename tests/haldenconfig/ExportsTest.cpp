// The six entry points, called as the host calls them, against the
// simulated recorder: the container's life, the login that runs while the
// host goes on, the pop-up path that comes back without a close, the
// window's rectangle, the language files and the pre-translation of keys.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <chrono>

#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenConfig.h"
#include "haldenconfig/HaldenStrings.h"
#include "sdk/dravik/DravikProtocol.h"
#include "sys/StringTable.h"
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
  // Connects and waits until the recorder has answered the login.
  bool InitAndLogIn() {
    const int before = sim->LoginCount();
    Init();
    return PumpUntil([&] { return sim->LoginCount() > before; });
  }
  // The container's view of a login that runs, while it shows.
  QWidget* Connecting(QWidget* in) {
    auto* view = in->findChild<QWidget*>(QStringLiteral("HaldenConnecting"));
    return view && view->isVisible() ? view : nullptr;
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
  EXPECT_EQ(handle, 0) << "the answer comes before the login's";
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

// A recorder that takes the connection and never answers: the connect
// returns at once, the window shows that it connects while the host's
// thread goes on, and when the login's time-out has passed the pages say
// to log in.
TEST_F(ExportsTest, ASilentRecorderLeavesTheHostAnswering) {
  kavo::test::CSilentCamera silent;
  ASSERT_TRUE(silent.Start());
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  const auto start = std::chrono::steady_clock::now();
  const long handle = Halden_ConfigInitKavo("127.0.0.1", silent.Port(), kUser, kPassword);
  ASSERT_EQ(Halden_ShowConfigByKavo(handle, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "the connect waited";
  EXPECT_EQ(handle, 0);
  QWidget* view = Connecting(host.get());
  ASSERT_TRUE(view) << "the window does not show that it connects";
  ASSERT_TRUE(view->findChild<QLabel*>());
  EXPECT_EQ(view->findChild<QLabel*>()->text(), LoadString(10000));
  EXPECT_TRUE(PumpUntil([&] { return silent.Accepted() > 0; }));
  EXPECT_TRUE(PumpUntil([&] { return !Connecting(host.get()); }, 8000)) << "the login never ended";
  tick.stop();
  EXPECT_GE(ticks, 10) << "the host's timers ran during the login";
  EXPECT_EQ(Message(), QStringLiteral("请先登录该设备"));
}

// The operator leaves a login that hangs, or the host closes the window
// during it: the answer that comes later finds nothing to touch.
TEST_F(ExportsTest, ALoginLeftOrClosedWhileItRunsEndsQuietly) {
  kavo::test::CSilentCamera silent;
  ASSERT_TRUE(silent.Start());
  Halden_ConfigInitKavo("127.0.0.1", silent.Port(), kUser, kPassword);
  ASSERT_EQ(Halden_ShowConfigByKavo(0, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  QWidget* view = Connecting(host.get());
  ASSERT_TRUE(view);
  auto* leave = view->findChild<QPushButton*>();
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->text(), halden::LoadStr(2325));
  leave->click();
  EXPECT_FALSE(Connecting(host.get()));
  EXPECT_FALSE(Container()->isVisible()) << "leaving takes the window away";
  EXPECT_EQ(Halden_CloseDlgByKavo(), 1);

  // Closed during the login: the host's next recorder logs in as ever.
  Halden_ConfigInitKavo("127.0.0.1", silent.Port(), kUser, kPassword);
  ASSERT_EQ(Halden_ShowConfigByKavo(0, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  EXPECT_EQ(Halden_CloseDlgByKavo(), 1);
  EXPECT_TRUE(PumpUntil([&] { return silent.Accepted() >= 2; }));
  PumpUntil([] { return false; }, 3500);  // both logins reach their time-out
  EXPECT_EQ(Containers(), 0);
  EXPECT_EQ(Message(), QString());
  ASSERT_TRUE(InitAndLogIn());
  ASSERT_EQ(Halden_ShowConfigByKavo(0, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  EXPECT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == 1; }));
}

TEST_F(ExportsTest, PopUpPathReusesTheOneWindowAndEndsTheOldSession) {
  ASSERT_TRUE(InitAndLogIn());
  ASSERT_EQ(Halden_ShowConfigByKavo(0, host.get(), HaldenRect{0, 0, 0, 0}), 1);
  QWidget* window = Container();
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == 1; }));

  auto other = std::make_unique<QWidget>();
  other->resize(800, 600);
  other->show();
  EXPECT_EQ(Init(), 0) << "the old session ended; the new one is not in yet";
  EXPECT_EQ(Halden_ShowConfigByKavo(0, other.get(), HaldenRect{0, 0, 0, 0}), 1);
  EXPECT_EQ(Containers(), 0) << "moved to the new parent";
  auto all = other->findChildren<QWidget*>(QStringLiteral("2000"));
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all.front(), window) << "never created twice";
  EXPECT_TRUE(PumpUntil([&] { return sim->LoginCount() == 2; }));
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 1; })) << "the first session was logged out";
  EXPECT_TRUE(PumpUntil([&] { return CountRequests(*sim, dravik::kGet, 2500) == 2; })) << "the new recorder is asked";

  // A failed login on reuse leaves no session behind: 0, not the old handle.
  EXPECT_EQ(Init("wrong"), 0);
  EXPECT_EQ(Halden_ShowConfigByKavo(0, other.get(), HaldenRect{0, 0, 0, 0}), 1);
  // The page names why: the recorder refused the login.
  EXPECT_TRUE(PumpUntil([&] {
    auto* text = other->findChild<QLabel*>(QStringLiteral("2326"));
    return text && text->text() == QStringLiteral("设备拒绝了登录：用户名或密码错误");
  }));
  EXPECT_TRUE(PumpUntil([&] { return sim->ConnectionCount() == 0; }));
  Halden_CloseDlgByKavo();
}

TEST_F(ExportsTest, WindowTakesTheRectangleSizeAndIsCentredInItsParent) {
  ASSERT_TRUE(InitAndLogIn());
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
       {Case{2, "General Settings", "Please log in to the device first"}, Case{1, "一般設定", "請先登入該裝置"},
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
  ASSERT_TRUE(InitAndLogIn());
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
  ASSERT_TRUE(InitAndLogIn());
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
