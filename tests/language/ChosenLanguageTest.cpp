// The language an operator chooses, tried as the program starts with it: the
// value written where the program reads it (as scripts/run.sh and kavoctl
// write it), the start-up's own reading, the login box, the main window, the
// configuration manager and the recorder configuration library hosted in it
// against the simulated recorder. Every text the operator can meet there
// (labels, buttons, titles, tooltips, menu items, list and tree rows, headers,
// combo box entries) must be in that language.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <set>

#include "app/CLoginDlg.h"
#include "app/CLumoraDlg.h"
#include "app/CPageDlg.h"
#include "app/StartupRules.h"
#include "core/AppInit.h"
#include "core/AppUtils.h"
#include "core/GlobalLists.h"
#include "core/Settings.h"
#include "settings/CCfgManagerDlg.h"
#include "settings/CConfigToolDlg.h"
#include "settings/CDlgRemoteConfig.h"
#include "sys/DialogService.h"
#include "sys/MsgTarget.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextScripts.h"
#include "tools/nvrsim/NvrSim.h"
#include "ui/CXImageButton.h"

namespace {

// A text the operator reads, with where it sits.
struct ShownText {
  QString where;
  QString text;
};

QString PathOf(const QObject* o) {
  QString path;
  for (; o; o = o->parent()) {
    QString name = o->objectName();
    path.prepend('/' + QString(o->metaObject()->className()) + (name.isEmpty() ? QString() : '#' + name));
  }
  return path;
}

void ModelTexts(const QAbstractItemModel* model, const QModelIndex& parent, const QString& where,
                std::vector<ShownText>& out) {
  for (int r = 0; r < model->rowCount(parent); ++r)
    for (int c = 0; c < model->columnCount(parent); ++c) {
      const QModelIndex i = model->index(r, c, parent);
      for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
        out.push_back({where + QString(" row %1 col %2").arg(r).arg(c), i.data(role).toString()});
      if (c == 0 && model->hasChildren(i)) ModelTexts(model, i, where, out);
    }
}

// Every text of the window and its children, shown or not (a hidden page or
// a menu is shown later): string properties, item models, headers, tabs.
std::vector<ShownText> TextsOf(QObject* root) {
  static const std::set<QString> kNotShown = {"objectName",    "styleSheet",     "windowFilePath",       "inputMask",
                                              "displayFormat", "accessibleName", "accessibleDescription"};
  std::vector<ShownText> out;
  QList<QObject*> objects = root->findChildren<QObject*>();
  objects.prepend(root);
  for (QObject* o : objects) {
    const QString where = PathOf(o);
    const QMetaObject* meta = o->metaObject();
    for (int p = 0; p < meta->propertyCount(); ++p) {
      const QMetaProperty prop = meta->property(p);
      if (prop.metaType().id() != QMetaType::QString || kNotShown.count(prop.name())) continue;
      out.push_back({where + '.' + prop.name(), prop.read(o).toString()});
    }
    for (const QByteArray& name : o->dynamicPropertyNames())
      out.push_back({where + '.' + name, o->property(name).toString()});
    const QAbstractItemModel* model = nullptr;
    if (auto* view = qobject_cast<QAbstractItemView*>(o)) model = view->model();
    if (auto* combo = qobject_cast<QComboBox*>(o)) model = combo->model();
    if (model) {
      ModelTexts(model, QModelIndex(), where, out);
      for (int c = 0; c < model->columnCount(); ++c)
        out.push_back({where + QString(" header %1").arg(c), model->headerData(c, Qt::Horizontal).toString()});
    }
    if (auto* tabs = qobject_cast<QTabBar*>(o))
      for (int t = 0; t < tabs->count(); ++t) out.push_back({where + " tab", tabs->tabText(t) + tabs->tabToolTip(t)});
  }
  return out;
}

struct LanguageCase {
  const char* value;  // as the operator writes it
  int number;         // g_nLanguage
  // The texts of a window that are not of the language, one a line.
  std::function<QString(const std::vector<ShownText>&)> foreign;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.value; }

// Names the program stores and finds records by (the default device group,
// strategy, user group and role), shown as they are stored.
bool IsStoredName(const QString& text, const std::set<QString>& shownAsStored) {
  return shownAsStored.count(text) != 0;
}

QString NotEnglish(const std::vector<ShownText>& texts) {
  QString found;
  for (const ShownText& t : texts)
    if (kavo::test::HasCjk(t.text) || IsStoredName(t.text, {"default"})) found += t.where + ": \"" + t.text + "\"\n";
  return found;
}

QString NotTraditional(const std::vector<ShownText>& texts) {
  QString found;
  for (const ShownText& t : texts) {
    const QString simplified = kavo::test::SimplifiedOnlyCharacters(t.text);
    if (!simplified.isEmpty()) found += t.where + ": \"" + t.text + "\" (" + simplified + ")\n";
    if (IsStoredName(t.text, {"Default", "Default Strategy", "default"}))
      found += t.where + ": \"" + t.text + "\" (a stored name)\n";
  }
  return found;
}

class ChosenLanguage : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void TearDown() override {
    app_test::CloseMainWindow(dlg);
    kavo::SetMsgBoxHandler(previousHandler);
    g_nLanguage = 0;
    startup::LoadLanguage();
  }
  // The operator's choice, written as the README says, then the start-up
  // reads it.
  void ChooseLanguage() {
    const std::string home = GetAppPath();
    int status = -1;
    kavo::test::RunCommand(std::string(KAVOCTL_PATH) + " config init --home '" + home + "' > /dev/null", &status);
    ASSERT_EQ(status, 0);
    kavo::test::RunCommand(std::string(KAVOCTL_PATH) +
                               " reg set 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavo' Language '" +
                               GetParam().value + "'",
                           &status);
    ASSERT_EQ(status, 0);
    AppInit();
    ASSERT_EQ(g_nLanguage, GetParam().number);
    startup::LoadLanguage();
  }
  void Shot(QWidget* w, const std::string& name) {
    QApplication::processEvents();
    if (const char* dir = std::getenv("KAVO_SCREENSHOT_DIR"))
      w->grab().save(QString(dir) + "/" + QString::fromStdString(name) + "-" + QString::number(GetParam().number) +
                     ".png");
  }
  std::unique_ptr<CLumoraDlg> dlg;
  kavo::MsgBoxHandler previousHandler = kavo::SetMsgBoxHandler(
      [](const kavo::MsgBoxRequest&) { return kavo::MsgBoxAnswer::Ok; });
};

TEST_P(ChosenLanguage, TheLoginBoxTheMainWindowAndTheConfigurationPagesSpeakIt) {
  ChooseLanguage();
  {
    CLoginDlg login(nullptr, FALSE, FALSE);
    login.show();
    Shot(&login, "login");
    EXPECT_EQ(GetParam().foreign(TextsOf(&login)).toStdString(), "") << "the login box";
  }
  {
    CLoginDlg unlock(nullptr, FALSE, TRUE);
    unlock.show();
    Shot(&unlock, "unlock");
    EXPECT_EQ(GetParam().foreign(TextsOf(&unlock)).toStdString(), "") << "the unlock box";
  }
  app_test::PrepareMainWindow();
  for (int* r : {&g_nRightSurPTZ, &g_nRightAlarm, &g_nRightRecord, &g_nRightPTZ, &g_nRightUserManager,
                 &g_nRightHighLeve, &g_nRightTVWall})
    *r = 1;
  kavo::CopyField(g_szCurUserName, "admin");
  // One camera in the default group, so the record page makes its default strategy.
  DevInfo camera{};
  camera.DevType = DEV_TYPE_IPC;
  kavo::CopyField(camera.DevId, "cam-1");
  kavo::CopyField(camera.DevName, "Gate");
  kavo::CopyField(camera.GroupName, "Default");
  kavo::CopyField(camera.IPAddr, "127.0.0.2");
  g_lstDevInfo.push_back(camera);
  dlg = std::make_unique<CLumoraDlg>();
  dlg->OnInitDialog();
  dlg->show();
  Shot(dlg.get(), "main");
  EXPECT_EQ(GetParam().foreign(TextsOf(dlg.get())).toStdString(), "") << "the main window";
  dlg->m_pPageDlg->Tab(4)->click();
  QApplication::processEvents();
  Shot(dlg.get(), "configuration");
  EXPECT_EQ(GetParam().foreign(TextsOf(dlg->m_pCfgManagerDlg)).toStdString(), "") << "the configuration manager";
  // The trees, combos and name boxes of the record and user pages show the
  // default strategy, user group and role; the stored files keep their names.
  dlg->m_pCfgManagerDlg->ShowRecordManage();
  Shot(dlg.get(), "record-strategies");
  EXPECT_EQ(GetParam().foreign(TextsOf(dlg->m_pCfgManagerDlg)).toStdString(), "") << "the record strategies";
  dlg->m_pCfgManagerDlg->ShowUserManage();
  Shot(dlg.get(), "users");
  EXPECT_EQ(GetParam().foreign(TextsOf(dlg->m_pCfgManagerDlg)).toStdString(), "") << "the users";
  dlg->m_pCfgManagerDlg->ShowDevManage();
  const std::string devices = kavo::test::ReadFile(GetAppPath() + "Config/DevInfo.xml");
  EXPECT_NE(devices.find(">Default</GroupName>"), std::string::npos) << devices;
  const std::string users = kavo::test::ReadFile(GetAppPath() + "Config/UserInfo.xml");
  EXPECT_NE(users.find("<RoleName>default</RoleName>"), std::string::npos);
  const std::string strategies = kavo::test::ReadFile(GetAppPath() + "Config/RecInfo.xml");
  EXPECT_NE(strategies.find("<SchemeName>Default Strategy</SchemeName>"), std::string::npos) << strategies;
}

TEST_P(ChosenLanguage, TheRecorderConfigurationLibrarySpeaksIt) {
  ChooseLanguage();
  NvrSimOptions options;
  options.channels = 4;
  options.user = "admin";
  options.password = "pw-Halden-42";
  CNvrSim recorder(options);
  std::string why;
  ASSERT_TRUE(recorder.Start(&why)) << why;
  DevInfo nvr = MakeZeroDevInfo();
  nvr.DevType = DEV_TYPE_NVR;
  nvr.VekNvr = 1;
  nvr.HaldenNvr = 1;
  nvr.Online = 1;
  nvr.PtzPort = recorder.Port();
  kavo::CopyField(nvr.DevName, "Recorder");
  kavo::CopyField(nvr.DevId, "nvr-1");
  kavo::CopyField(nvr.IPAddr, "127.0.0.1");
  kavo::CopyField(nvr.LoginName, "admin");
  kavo::CopyField(nvr.LoginPsw, "pw-Halden-42");

  app_test::PrepareMainWindow();
  g_lstDevInfo.push_back(nvr);
  for (int* r : {&g_nRightSurPTZ, &g_nRightAlarm, &g_nRightRecord, &g_nRightPTZ, &g_nRightUserManager,
                 &g_nRightHighLeve, &g_nRightTVWall})
    *r = 1;
  dlg = std::make_unique<CLumoraDlg>();
  dlg->OnInitDialog();
  dlg->show();
  dlg->m_pPageDlg->Tab(4)->click();
  CCfgManagerDlg* mgr = dlg->m_pCfgManagerDlg;
  mgr->m_pConfigToolDlg->Button(CConfigToolDlg::IDC_BTN_REMOTE_CONFIG)->click();
  QApplication::processEvents();
  CDlgRemoteConfig* page = mgr->m_pDlgRemoteConfig;
  page->ShowConfig(&g_lstDevInfo.front());
  ASSERT_EQ(page->m_bLibUIOpen, 1) << "the library logged in";
  QPointer<QWidget> container;
  ASSERT_TRUE(kavo::test::WaitUntil(
      [&] {
        for (QWidget* w : page->findChildren<QWidget*>())
          if (w->parentWidget() == page && w->isVisible() && w->width() > 100) container = w;
        return container && !recorder.Requests().empty();
      },
      10000))
      << "the library's window sits in the page and asked its first page";
  // Every page of the library, as the tree's items open them.
  int pages = 0;
  for (QAbstractItemView* tree : container->findChildren<QAbstractItemView*>()) {
    if (!tree->isVisible() || !tree->model()) continue;
    std::function<void(const QModelIndex&)> open = [&](const QModelIndex& parent) {
      for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
        const QModelIndex i = tree->model()->index(r, 0, parent);
        const size_t asked = recorder.Requests().size();
        tree->setCurrentIndex(i);
        // A page that asks the recorder shows what it answered (a page that
        // asks nothing waits the second out).
        kavo::test::WaitUntil([&] { return recorder.Requests().size() > asked; }, 1000);
        QApplication::processEvents();
        Shot(container, "halden-page" + std::to_string(++pages));
        open(i);
      }
    };
    if (tree->inherits("QTreeView")) open(QModelIndex());
  }
  // The user page's own dialogs: add, edit and the rights of the last user.
  if (QWidget* users = container->findChild<QWidget*>(QStringLiteral("2002"))) {
    auto* list = users->findChild<QAbstractItemView*>(QStringLiteral("2022"));
    const int rows = list ? list->model()->rowCount() : 0;
    if (rows > 0) list->setCurrentIndex(list->model()->index(rows - 1, 0));
    for (const char* button : {"2024", "2035", "2038"})
      if (auto* b = users->findChild<QAbstractButton*>(QString::fromLatin1(button))) b->click();
    QApplication::processEvents();
    for (QWidget* w : users->findChildren<QWidget*>())
      if (w->isWindow() && w->isVisible()) Shot(w, "halden-dialog-" + w->objectName().toStdString());
  }
  EXPECT_EQ(GetParam().foreign(TextsOf(container)).toStdString(), "") << "the recorder configuration library";
  mgr->m_pConfigToolDlg->Button(CConfigToolDlg::IDC_BTN_REMOTE_MAINT)->click();
  recorder.Stop();
}

// The buttons of the program's questions are Qt's own: they follow the
// language too (in HaldenConfig's Chinese questions they read "OK" and
// "Cancel" without Qt's translations).
TEST(QtOwnTexts, TheButtonsOfAQuestionFollowTheLanguage) {
  struct Case {
    int language;
    const char* ok;
    const char* cancel;
  };
  for (const Case& c : {Case{0, "确定", "取消"}, Case{2, "確定", "取消"}, Case{1, "OK", "Cancel"}}) {
    g_nLanguage = c.language;
    startup::LoadLanguage();
    QString ok, cancel;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      ok = box->button(QMessageBox::Ok)->text();
      cancel = box->button(QMessageBox::Cancel)->text();
      box->reject();
    });
    kavo::ShowModalMsgBox({nullptr, QStringLiteral("Kavo"), QStringLiteral("?"), kavo::MsgBoxButtons::OkCancel});
    EXPECT_EQ(ok.remove('&').toStdString(), c.ok) << c.language;
    EXPECT_EQ(cancel.remove('&').toStdString(), c.cancel) << c.language;
  }
  g_nLanguage = 0;
  startup::LoadLanguage();
}

INSTANTIATE_TEST_SUITE_P(Languages, ChosenLanguage,
                         ::testing::Values(LanguageCase{"English", 1, NotEnglish},
                                           LanguageCase{"Traditional Chinese", 2, NotTraditional}),
                         [](const auto& info) {
                           return std::string(info.param.number == 1 ? "English" : "Traditional");
                         });

}  // namespace
