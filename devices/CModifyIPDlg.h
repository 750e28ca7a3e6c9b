#pragma once
// The batch address change: gives found devices free addresses of this
// computer's /24 network one after the other through the LAN search, while
// a small top-most box shows the elapsed seconds and the progress. The box
// cannot be closed while the worker runs; it ends when the worker is done.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "core/NetProbe.h"
#include "core/Records.h"
#include "sys/MsgTarget.h"

class IFindraCtrl;
class QLabel;

class CModifyIPDlg : public QDialog, public CMsgTarget {
  Q_OBJECT
 public:
  enum { IDD = 364, kProgressTimer = 1, kDeviceIntervalMs = 2500 };
  using FreeIpProvider = std::function<int(IpSlot* addresses, int maximum)>;

  explicit CModifyIPDlg(QWidget* parent = nullptr);
  ~CModifyIPDlg() override;

  // Copies the found devices (their blocks and result indexes); returns the total.
  int SetDevList(const DevInfoList& devices);
  void SetSearchCtrl(IFindraCtrl* search) { m_pSearchCtrl = search; }
  // Where free addresses come from (GetFreeIpList unless replaced) and the
  // pause between two devices.
  void SetFreeIpProvider(FreeIpProvider provider) { m_freeIps = std::move(provider); }
  // What new boxes start with (GetFreeIpList when empty).
  static void SetDefaultFreeIpProvider(FreeIpProvider provider);
  static void SetDefaultDeviceInterval(int ms);
  void SetDeviceInterval(int ms) { m_intervalMs = ms; }

  int DoModal();
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;

  int Total() const { return m_nTotal; }
  int Done() const { return m_nDone; }
  int Failed() const { return m_nFailed; }
  // One line per device once the worker is done: "old → new", or the old
  // address and why it kept it.
  QStringList Outcomes() const;
  QString ElapsedText() const;
  QString CounterText() const;
  // Ignored until the worker is done.
  void reject() override;

 protected:
  void OnInitDialog();
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Found {
    long index;
    _FINDRA_DEV_INFO block;
  };
  void ModifyIPThread();
  void ShowTexts();

  IFindraCtrl* m_pSearchCtrl = nullptr;
  std::vector<Found> m_devices;
  FreeIpProvider m_freeIps;
  int m_intervalMs = kDeviceIntervalMs;
  int m_nSeconds = 0;
  int m_nTotal = 0;
  std::atomic<int> m_nDone{0};
  std::atomic<int> m_nFailed{0};
  bool m_bWorkerDone = false;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_bStop = false;
  QStringList m_outcomes;  // under m_mutex
  std::thread m_worker;
  QLabel* m_pElapsed;
  QLabel* m_pCounter;
};
