#pragma once
// HaldenConfig's configuration container: the one window of the library
// (the library's own container; it has nothing to do with the outside
// configuration library Tessar that Kavo also hosts). It owns the login to one
// recorder and its channel records, the SDK's two callbacks, the page tree,
// the pages and the message box, and it sends the shown page's get request,
// retries it and gives up on time.
//
// Threads: only the two static callbacks run on the SDK's thread. They read
// the atomic login handle, alive flag and page pointers, copy, queue and
// post; everything else runs on the user-interface thread. Removing the
// callbacks is the SDK's barrier: after it no callback runs.
#include <QPointer>
#include <QSize>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "haldenconfig/CDevInfo.h"
#include "haldenconfig/CVersionWait.h"
#include "haldenconfig/ConfigPageTable.h"
#include "sys/MsgTarget.h"

class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class QWidget;
struct HaldenRect;

namespace halden {

class CConfigPage;
class CConnectingView;
class CResMsgDlg;
class CTessarWnd;

// One status event on its way to the user-interface thread.
struct StatusEventBlock {
  int handle = 0;
  int type = 0;
  std::string payload;  // the event's text, at most kPayloadLimit characters
  static constexpr size_t kPayloadLimit = 2047;
};

class CTessarDlg : public CMsgTarget {
 public:
  static constexpr int kDialogId = 2000, kTreeId = 2016, kHintId = 2192, kHiddenStaticId = 2127;
  static constexpr int kChannelPageId = 2011;
  static constexpr UINT ID_TIMER_CFG_TIMEOUT = 1040, ID_TIMER_CFG_RETRY = 1060;
  static constexpr UINT kTimerPeriodMs = 1000;
  static constexpr int kGiveUpSeconds = 15;
  // Posted by the response callback before the page's message (wParam the
  // login handle, lParam the answer word): an answer to the last request
  // stops the request timers here, on the thread that owns them.
  static constexpr UINT WM_CFG_ANSWER_ARRIVED = 1064;
  // The window's own size, used when the host passes an empty rectangle.
  // (The system information page's QR code reaches 555 pixels down.)
  static QSize TemplateSize() { return QSize(800, 600); }

  CTessarDlg();
  ~CTessarDlg() override;

  // Files the recorder record and starts the login, which runs off the
  // user-interface thread: returns at once with the unchanged previous
  // handle (0 on a first login). While it runs the window shows that it
  // connects, with a way to give up; its answer sets the handle and asks
  // the shown page of the recorder (a failed one: the pages say to log in).
  int LoginDevice(const char* address, int port, const char* user, const char* password);
  bool LoginPending() const { return m_pendingLogin != nullptr; }
  // Logs in again with the record's login part: -1 no record, -2 failed,
  // else the new handle (kept as the container's).
  int ReLogin(CDevInfo* dev);
  // Before a reused container logs in to another recorder: logs the old
  // session out, frees its records and forgets the pending request.
  void ResetSession();

  // Creates the window as a child of `parent` (pages hidden, tree built,
  // first page selected and requested). False when it cannot be made.
  bool Create(QWidget* parent);
  bool HasWindow() const { return !m_wnd.isNull(); }
  QWidget* Window() const;
  // Places the window in `parent` (moving it there when it lived elsewhere),
  // sizes it by the rectangle (empty: its own size), centres and shows it.
  void ShowInRect(QWidget* parent, const HaldenRect& rect);
  // Selects the first page again and requests it (a reused window).
  void SelectFirstPage();
  // Removes the callbacks, logs out and destroys the pages and the window.
  void DestroyWindow();

  void RequestPageConfig(int pageIndex);
  // The last request (m_nReqCmd) was accepted: if no answer to it comes
  // within 15 s, the current page's name and 1582 (a set) or 1130 (a get)
  // are shown.
  void WatchAnswer(bool set);
  // Sends one change the recorder answers with its verdict: `send` is the
  // SDK call, made for `handle`. The request bookkeeping names `command`, so
  // that the verdict stops the wait; a send the SDK took is watched for
  // (no verdict within 15 s: the no-answer text, and the current page is
  // told). False when the SDK refused it here: the caller says so.
  bool SendForVerdict(int handle, int command, const std::function<int()>& send);
  void OnTimer(UINT_PTR id) override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  CResMsgDlg* MsgDlg() const { return m_pMsgDlg; }
  // What the pages say while no login holds: why the last one failed (a
  // wrong password, a recorder that could not prove it, another
  // certificate), else string 1134.
  QString NotLoggedInText() const;
  CConfigPage* Page(int index) const;
  QTreeWidget* Tree() const { return m_treeConfig; }
  CDevInfo* CurDevInfo() const { return m_pCurDevInfo; }
  const CDevInfo* FindDevInfo(const std::string& key) const;
  size_t DevInfoCount() const { return m_mapDevInfo.size(); }
  int LoginHandle() const { return m_nLoginHandle.load(); }
  CVersionWait& VersionWait() { return m_versionWait; }
  // How often the login-status and media-stopped signals were given.
  int LoginStatusSignals() const { return m_loginStatusSignals.load(); }
  int StopMediaSignals() const { return m_stopMediaSignals.load(); }

  static int StatusEventCallBack(int handle, int type, const char* data, void* user);
  static int AUXResponseCallBack(int handle, int word, const char* text, void* user);

  // The request bookkeeping; a page that sends a request writes the first two.
  int m_nCurPageIndex = -1;
  int m_nReqCmd = 0;
  int m_nReqHandle = 0;
  DWORD m_dwReqStart = 0;
  int m_nReqElapsed = 0;
  int m_nRetryResult = 0;
  bool m_watchingSet = false;  // the give-up timer waits for a set's answer

 private:
  friend class CTessarWnd;

  void CreateConfigPages();
  CConfigPage* MakeConfigPage(int index);
  void LayoutPages();
  // The width that shows the longest item of the page tree whole.
  int TreeWidthForItems() const;
  void InitConfigTree();
  void OnSelchangedConfigTree(QTreeWidgetItem* item);
  void OnStatusEvent(const StatusEventBlock& block);
  void OnChannelCount(int handle, const std::string& text);
  void OnOnlineMap(int handle, const std::string& text);
  CDevInfo* FindRecorder(int handle);
  void FileRecord(const std::string& key, std::unique_ptr<CDevInfo> dev);
  void StopRequestTimers();
  void StartRetry();
  void RemoveCallbacks();
  void WindowGone();
  // The login in flight: its answer is dropped once it is given up (a new
  // login, the session reset, the window closed); a handle it still brings
  // is logged out.
  struct PendingLogin;
  void StartLogin(const CDevInfo& dev);
  void GiveUpLogin();
  void OnLoginAnswer(int handle);
  void ShowConnecting();
  void RequestShownPage();

  std::map<std::string, std::unique_ptr<CDevInfo>> m_mapDevInfo;  // ordered: the recorder before its channels
  CDevInfo* m_pCurDevInfo = nullptr;
  std::atomic<int> m_nLoginHandle{0};
  std::atomic<bool> m_bWindowAlive{false};
  std::array<std::atomic<CConfigPage*>, kConfigPageCount> m_livePages{};
  bool m_callbacksSet = false;
  std::shared_ptr<PendingLogin> m_pendingLogin;
  CConnectingView* m_connecting = nullptr;
  int m_loginFailure = 0;  // the last login's failure (a DRAVIK_E_ code), 0 after a success

  QPointer<CTessarWnd> m_wnd;
  QTreeWidget* m_treeConfig = nullptr;
  QLabel* m_hint = nullptr;
  std::array<CConfigPage*, kConfigPageCount> m_arrPages{};
  CConfigPage* m_pChannelPage = nullptr;
  CResMsgDlg* m_pMsgDlg = nullptr;

  CVersionWait m_versionWait;
  std::atomic<int> m_loginStatusSignals{0};
  std::atomic<int> m_stopMediaSignals{0};
};

}  // namespace halden
