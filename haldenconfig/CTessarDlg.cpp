#include "haldenconfig/CTessarDlg.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/CConnectingView.h"
#include "haldenconfig/CGeneralConfigDlg.h"
#include "haldenconfig/CMaintainConfigDlg.h"
#include "haldenconfig/CNetworkLanConfigDlg.h"
#include "haldenconfig/CRecordSettingConfigDlg.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CSDKEvent.h"
#include "haldenconfig/CStorageDevConfigDlg.h"
#include "haldenconfig/CSystemInfoConfigDlg.h"
#include "haldenconfig/CTimeConfigDlg.h"
#include "haldenconfig/CUserConfigDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sdk/dravik/Dravik.h"
#include "sys/PeerCall.h"
#include "ui/FitRows.h"

namespace halden {

// The container's window. It tells the container when it goes, also when
// the host destroys it with its own parent window.
class CTessarWnd : public QWidget {
 public:
  CTessarWnd(CTessarDlg* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    NameByControlId(this, CTessarDlg::kDialogId);
    ApplyLibraryBackground(this);
  }
  ~CTessarWnd() override { m_owner->WindowGone(); }

 protected:
  void resizeEvent(QResizeEvent*) override { m_owner->LayoutPages(); }

 private:
  CTessarDlg* m_owner;
};

namespace {

// Dialog of every page, by page index.
constexpr int kPageDialogs[kConfigPageCount] = {2001, 2002, 2003, 2004, 2010, 2017, 2018,
                                                2019, 2012, 2006, 2007, 2008, 2009};

struct TreeGroup {
  int nameId;
  int data;
  std::initializer_list<std::pair<int, int>> leaves;  // (name string, page index)
};

}  // namespace

CTessarDlg::CTessarDlg() { Dravik_Init(); }

CTessarDlg::~CTessarDlg() {
  GiveUpLogin();
  if (HasWindow()) {
    DestroyWindow();
  } else {
    RemoveCallbacks();
    if (m_nLoginHandle > 0) Dravik_Logout(m_nLoginHandle);
  }
}

QWidget* CTessarDlg::Window() const { return m_wnd.data(); }

CConfigPage* CTessarDlg::Page(int index) const {
  return index >= 0 && index < kConfigPageCount ? m_arrPages[index] : nullptr;
}

const CDevInfo* CTessarDlg::FindDevInfo(const std::string& key) const {
  auto it = m_mapDevInfo.find(key);
  return it == m_mapDevInfo.end() ? nullptr : it->second.get();
}

void CTessarDlg::FileRecord(const std::string& key, std::unique_ptr<CDevInfo> dev) {
  auto it = m_mapDevInfo.find(key);
  if (it != m_mapDevInfo.end()) {
    // A record filed again under its key: its session ends with it.
    if (it->second->nKind == 1 && it->second->nLoginHandle > 0) Dravik_Logout(it->second->nLoginHandle);
    if (m_pCurDevInfo == it->second.get()) m_pCurDevInfo = nullptr;
  }
  m_mapDevInfo[key] = std::move(dev);
}

namespace {

// A silent recorder holds the login for its whole time-out: the host's
// thread goes on with its events meanwhile.
int LoginRecorder(const CDevInfo& dev) {
  return kavo::AwaitPeer(
      [&] { return Dravik_Login(dev.szAddress.c_str(), dev.nPort, dev.szUser.c_str(), dev.szPassword.c_str(), 0); });
}

}  // namespace

struct CTessarDlg::PendingLogin {
  std::atomic<bool> givenUp{false};
};

int CTessarDlg::LoginDevice(const char* address, int port, const char* user, const char* password) {
  auto dev = std::make_unique<CDevInfo>();
  dev->szAddress = address ? address : "";
  dev->nPort = port;
  dev->szUser = user ? user : "";
  dev->szPassword = password ? password : "";
  dev->nKind = 1;
  CDevInfo* record = dev.get();
  FileRecord(record->szAddress, std::move(dev));
  m_pCurDevInfo = record;
  StartLogin(*record);
  return m_nLoginHandle;
}

// The login runs on a peer-call worker; its answer comes back on this
// thread. The application object receives it, so that a login given up
// after its container went still has its handle logged out.
void CTessarDlg::StartLogin(const CDevInfo& dev) {
  GiveUpLogin();
  auto pending = std::make_shared<PendingLogin>();
  m_pendingLogin = pending;
  struct Login {
    std::string address;
    int port;
    std::string user;
    kavo::SecretString password;  // in secret memory on the worker too
  } login{dev.szAddress, dev.nPort, dev.szUser, dev.szPassword};
  kavo::PeerCall(
      "", QCoreApplication::instance(),
      [login = std::move(login)] {
        return Dravik_Login(login.address.c_str(), login.port, login.user.c_str(), login.password.c_str(), 0);
      },
      [this, pending](int handle) {
        if (!pending->givenUp) return OnLoginAnswer(handle);
        if (handle > 0) Dravik_Logout(handle);
      });
  ShowConnecting();
}

void CTessarDlg::GiveUpLogin() {
  if (!m_pendingLogin) return;
  m_pendingLogin->givenUp = true;
  m_pendingLogin.reset();
  if (m_connecting) m_connecting->hide();
}

void CTessarDlg::OnLoginAnswer(int handle) {
  m_pendingLogin.reset();
  m_loginFailure = handle > 0 ? 0 : handle;
  if (m_connecting) m_connecting->hide();
  if (handle > 0) {
    if (m_pCurDevInfo) m_pCurDevInfo->nLoginHandle = handle;
    m_nLoginHandle = handle;
    // The recorder's login events may have come before its handle was
    // known here: setting the callback again replays them.
    if (m_callbacksSet) Dravik_SetStatusEventCallBack(&CTessarDlg::StatusEventCallBack, this);
  } else if (m_pCurDevInfo) {
    m_pCurDevInfo->nLoginHandle = 0;
  }
  RequestShownPage();
}

// Over the pages while the login runs; "Cancel" gives the login up and
// takes the window away, back to the host's page.
void CTessarDlg::ShowConnecting() {
  if (!HasWindow() || !m_pendingLogin) return;
  if (!m_connecting)
    m_connecting = new CConnectingView(m_wnd, [this] {
      GiveUpLogin();
      if (HasWindow()) m_wnd->hide();
    });
  m_connecting->setGeometry(m_wnd->rect());
  m_connecting->raise();
  m_connecting->show();
}

QString CTessarDlg::NotLoggedInText() const {
  constexpr int kNotLoggedIn = 1134, kWrongLogin = 10104, kNoProof = 10105, kOtherCertificate = 10106;
  switch (m_loginFailure) {
    case DRAVIK_E_LOGIN: return LoadStr(kWrongLogin);
    case DRAVIK_E_PROOF: return LoadStr(kNoProof);
    case DRAVIK_E_CERTIFICATE: return LoadStr(kOtherCertificate);
    default: return LoadStr(kNotLoggedIn);
  }
}

int CTessarDlg::ReLogin(CDevInfo* dev) {
  if (!dev) return -1;
  // The old session goes first, or the recorder keeps two (and the SDK may
  // reconnect the old one by itself).
  if (const int old = m_nLoginHandle.exchange(0); old > 0) Dravik_Logout(old);
  int handle = LoginRecorder(*dev);
  if (handle <= 0) {
    dev->nLoginHandle = 0;
    return -2;
  }
  dev->nLoginHandle = handle;
  if (m_pCurDevInfo) m_pCurDevInfo->nLoginHandle = handle;
  m_nLoginHandle = handle;
  return handle;
}

void CTessarDlg::ResetSession() {
  GiveUpLogin();
  if (m_nLoginHandle > 0) Dravik_Logout(m_nLoginHandle);
  m_nLoginHandle = 0;
  m_pCurDevInfo = nullptr;
  m_mapDevInfo.clear();
  StopRequestTimers();
  m_nReqCmd = m_nReqHandle = 0;
  m_nReqElapsed = m_nRetryResult = 0;
  for (CConfigPage* page : m_arrPages)
    if (page) page->ClearPage();
}

bool CTessarDlg::Create(QWidget* parent) {
  if (HasWindow()) return true;
  m_wnd = new (std::nothrow) CTessarWnd(this, parent);
  if (!m_wnd) return false;
  m_wnd->resize(TemplateSize());
  m_bWindowAlive = true;
  m_hint = new QLabel(m_wnd);
  NameByControlId(m_hint, kHintId);
  m_hint->hide();
  auto* hidden = new QLabel(m_wnd);
  NameByControlId(hidden, kHiddenStaticId);
  hidden->hide();
  Dravik_SetStatusEventCallBack(&CTessarDlg::StatusEventCallBack, this);
  m_callbacksSet = true;
  ReloadConfigPageNames();  // the pages' captions are these names
  CreateConfigPages();
  m_treeConfig->setRootIsDecorated(true);
  Dravik_SetAUXResponseCallBack(&CTessarDlg::AUXResponseCallBack, this);
  Dravik_SetAutoReconnect(0, 1);
  InitConfigTree();
  ShowConnecting();
  return true;
}

CConfigPage* CTessarDlg::MakeConfigPage(int index) {
  switch (index) {
    case kPageGeneral: return new CGeneralConfigDlg(this, m_wnd);
    case kPageUser: return new CUserConfigDlg(this, m_wnd);
    case kPageTime: return new CTimeConfigDlg(this, m_wnd);
    case kPageLan: return new CNetworkLanConfigDlg(this, m_wnd);
    case kPageRecord: return new CRecordSettingConfigDlg(this, m_wnd);
    case kPageMaintain: return new CMaintainConfigDlg(this, m_wnd);
    case kPageSystemInfo: return new CSystemInfoConfigDlg(this, m_wnd);
    case kPageStorage: return new CStorageDevConfigDlg(this, m_wnd);
    default: return new CConfigPage(this, index, kPageDialogs[index], m_wnd);
  }
}

void CTessarDlg::CreateConfigPages() {
  for (int i = 0; i < kConfigPageCount; ++i) {
    m_arrPages[i] = MakeConfigPage(i);
    m_livePages[i] = m_arrPages[i];
  }
  m_pChannelPage = new CConfigPage(this, -1, kChannelPageId, m_wnd);
  m_pMsgDlg = new CResMsgDlg(m_wnd);
  m_treeConfig = new QTreeWidget(m_wnd);
  NameByControlId(m_treeConfig, kTreeId);
  m_treeConfig->setHeaderHidden(true);
  LayoutPages();
  m_treeConfig->show();
  m_arrPages[kPageGeneral]->show();
  m_nCurPageIndex = -1;
}

int CTessarDlg::TreeWidthForItems() const {
  const QFontMetrics fm(m_treeConfig->font());
  constexpr int kItemMargins = 12;
  int widest = 0;
  for (int i = 0; i < m_treeConfig->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* root = m_treeConfig->topLevelItem(i);
    widest = std::max(widest, m_treeConfig->indentation() + fm.horizontalAdvance(root->text(0)));
    for (int j = 0; j < root->childCount(); ++j)
      widest = std::max(widest, 2 * m_treeConfig->indentation() + fm.horizontalAdvance(root->child(j)->text(0)));
  }
  return widest + kItemMargins + 2 * m_treeConfig->frameWidth();
}

void CTessarDlg::LayoutPages() {
  if (!m_treeConfig) return;
  const QRect client = m_wnd->rect();
  const int l = client.left(), t = client.top(), r = client.right() + 1, b = client.bottom() + 1;
  const int treeRight = l + std::max(130, 5 + TreeWidthForItems());
  m_treeConfig->setGeometry(QRect(QPoint(l + 5, t + 15), QPoint(treeRight - 1, b - 1 - 1)));
  const QRect area(treeRight + 5, t + 15, (r - 1) - (treeRight + 5), (b - 1) - (t + 15));
  for (CConfigPage* page : m_arrPages) {
    page->setGeometry(area);
    kavo::ui::FitRowsToTexts(page);
  }
  m_pChannelPage->setGeometry(area);
  m_hint->setGeometry(QRect(QPoint(l + 145, t + 15), QPoint(r - 1 - 1, t + 40 - 1)));
  if (m_connecting) m_connecting->setGeometry(client);
}

void CTessarDlg::InitConfigTree() {
  const TreeGroup groups[] = {
      {1015, 20, {{1031, 0}, {1032, 1}, {1033, 2}}}, {1016, 21, {{1041, 3}}},  {1018, 23, {{1042, 8}}},
      {1019, 24, {{1051, 10}, {1052, 11}}},          {1020, 25, {{1020, 12}}},
  };
  QTreeWidgetItem* first = nullptr;
  for (const TreeGroup& group : groups) {
    auto* root = new QTreeWidgetItem(m_treeConfig, QStringList(LoadStr(group.nameId)));
    root->setData(0, Qt::UserRole, group.data);
    for (auto [nameId, page] : group.leaves) {
      auto* leaf = new QTreeWidgetItem(root, QStringList(LoadStr(nameId)));
      leaf->setData(0, Qt::UserRole, page);
      if (!first) first = leaf;
    }
  }
  QObject::connect(m_treeConfig, &QTreeWidget::currentItemChanged, m_treeConfig,
                   [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnSelchangedConfigTree(item); });
  m_treeConfig->expandAll();
  m_treeConfig->setCurrentItem(first);
  LayoutPages();  // the tree as wide as its items
}

void CTessarDlg::SelectFirstPage() {
  if (!m_treeConfig || m_treeConfig->topLevelItemCount() == 0) return;
  QTreeWidgetItem* first = m_treeConfig->topLevelItem(0)->child(0);
  if (m_treeConfig->currentItem() == first) OnSelchangedConfigTree(first);
  else m_treeConfig->setCurrentItem(first);
}

void CTessarDlg::OnSelchangedConfigTree(QTreeWidgetItem* item) {
  if (!item) return;
  if (item->childCount() > 0) {
    item->setExpanded(true);
    return;
  }
  if (CConfigPage* shown = Page(m_nCurPageIndex)) shown->hide();
  // A result belongs to the page that showed it: it does not stay over the
  // next page's controls.
  if (m_pMsgDlg) m_pMsgDlg->hide();
  m_nCurPageIndex = item->data(0, Qt::UserRole).toInt();
  CConfigPage* page = Page(m_nCurPageIndex);
  if (!page) return;
  page->show();
  RequestShownPage();
}

// The shown page asks its configuration of the recorder; while the login
// runs it waits for the login's answer, which asks again.
void CTessarDlg::RequestShownPage() {
  CConfigPage* page = Page(m_nCurPageIndex);
  if (!page || m_pendingLogin) return;
  switch (m_nCurPageIndex) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 8:
    case 10:
    case 11:
    case 12:
      RequestPageConfig(m_nCurPageIndex);
      if (auto* record = dynamic_cast<CRecordSettingConfigDlg*>(page)) record->InitChannels();
      break;
    default: break;  // pages without a leaf
  }
}

void CTessarDlg::ShowInRect(QWidget* parent, const HaldenRect& rect) {
  if (!HasWindow()) return;
  if (m_wnd->parentWidget() != parent) m_wnd->setParent(parent, Qt::Widget);
  // An empty rectangle, or one turned inside out, leaves the window its own size.
  const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;
  QSize size = empty ? TemplateSize() : QSize(rect.right - rect.left, rect.bottom - rect.top);
  if (!empty) m_wnd->move(rect.left, rect.top);
  m_wnd->resize(size);
  // Centred in the parent, as the host expects, whatever position it gave.
  if (QWidget* p = m_wnd->parentWidget())
    m_wnd->move((p->width() - size.width()) / 2, (p->height() - size.height()) / 2);
  m_wnd->show();
}

void CTessarDlg::RemoveCallbacks() {
  if (!m_callbacksSet) return;
  // Returns only when no call of the old callbacks runs or will run.
  Dravik_SetAUXResponseCallBack(nullptr, nullptr);
  Dravik_SetStatusEventCallBack(nullptr, nullptr);
  m_callbacksSet = false;
}

void CTessarDlg::DestroyWindow() {
  GiveUpLogin();
  RemoveCallbacks();
  if (m_pCurDevInfo && m_pCurDevInfo->nLoginHandle > 0) Dravik_Logout(m_pCurDevInfo->nLoginHandle);
  else if (m_nLoginHandle > 0) Dravik_Logout(m_nLoginHandle);
  if (m_pCurDevInfo) {
    m_pCurDevInfo->nLoginHandle = 0;
    m_pCurDevInfo->nPlayState = 1;
  }
  m_nLoginHandle = 0;
  StopRequestTimers();
  DiscardPendingMessages();
  // Answers whose messages were just discarded can never be taken; left in
  // the queue they would be taken for the next window's answers.
  CHaldenConfigApp::Instance().Queue().Clear();
  delete m_wnd.data();  // its pages and message box with it
}

void CTessarDlg::WindowGone() {
  m_bWindowAlive = false;
  if (m_treeConfig) QObject::disconnect(m_treeConfig, nullptr, nullptr, nullptr);
  for (auto& page : m_livePages) page = nullptr;
  m_arrPages.fill(nullptr);
  m_pChannelPage = nullptr;
  m_pMsgDlg = nullptr;
  m_treeConfig = nullptr;
  m_hint = nullptr;
  m_connecting = nullptr;
  m_nCurPageIndex = -1;
}

}  // namespace halden
