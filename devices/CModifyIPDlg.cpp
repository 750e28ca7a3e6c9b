/*
 * Moves a batch of found devices to free addresses on a worker thread while the box shows time and
 * progress. The caller sets the device list and the search control, then calls DoModal, which
 * starts the worker and a one-second timer. The worker records an outcome per device and finally
 * posts WM_WORKER_DONE, which closes the box. The outcome lines and the stop flag are shared under
 * m_mutex; the counters are atomic.
 */
#include "devices/CModifyIPDlg.h"

#include <QCloseEvent>
#include <QLabel>

#include <algorithm>

#include "core/Log.h"
#include "core/WindowMessages.h"
#include "devices/NetChangeRules.h"
#include "devices/OnvifFoundCamera.h"
#include "sdk/findra/IFindraCtrl.h"
#include "sys/DlgItems.h"
#include "sys/TextCodec.h"
#include "sys/ThreadAltStack.h"
#include "ui/DlgHelpers.h"

namespace {

constexpr unsigned kNoFreeAddressText = 9746;  // no free address was left for the device
// Stays empty until replaced, and the constructor then falls back to GetFreeIpList.
CModifyIPDlg::FreeIpProvider g_defaultFreeIps;
int g_defaultIntervalMs = CModifyIPDlg::kDeviceIntervalMs;
}  // namespace

void CModifyIPDlg::SetDefaultFreeIpProvider(FreeIpProvider provider) { g_defaultFreeIps = std::move(provider); }
void CModifyIPDlg::SetDefaultDeviceInterval(int ms) { g_defaultIntervalMs = ms; }

CModifyIPDlg::CModifyIPDlg(QWidget* parent)
    : QDialog(parent),
      m_freeIps(g_defaultFreeIps ? g_defaultFreeIps : FreeIpProvider(GetFreeIpList)),
      m_intervalMs(g_defaultIntervalMs) {
  setObjectName("CModifyIPDlg");
  setWindowTitle("Kavo");
  setFixedSize(260, 90);
  m_pElapsed = new QLabel(this);
  m_pCounter = new QLabel(this);
  kavo::SetDlgCtrlID(m_pElapsed, 1466);
  kavo::SetDlgCtrlID(m_pCounter, 1467);
  for (QLabel* label : {m_pElapsed, m_pCounter}) label->setAlignment(Qt::AlignCenter);
  m_pElapsed->setGeometry(10, 15, 240, 25);
  m_pCounter->setGeometry(10, 50, 240, 25);
}

// The flag is set under the mutex so that the worker cannot miss the wake-up between testing it
// and going to sleep. The join then waits for a SetDevNetInfo call in progress, because the worker
// still uses the members.
CModifyIPDlg::~CModifyIPDlg() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

// Call it before DoModal: the worker reads m_devices without a lock.
int CModifyIPDlg::SetDevList(const DevInfoList& devices) {
  m_devices.clear();
  for (const DevInfo& dev : devices) m_devices.push_back({dev.SearchIndex, dev.SearchInfo});
  m_nTotal = static_cast<int>(m_devices.size());
  return m_nTotal;
}

int CModifyIPDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CModifyIPDlg::OnInitDialog() {
  kavo::ui::CenterWindow(this);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  ShowTexts();
  if (!m_pSearchCtrl) {
    // Posted and not handled directly, since exec() has not started yet; the box opens and then
    // closes through the usual path.
    PostMessage(this, WM_WORKER_DONE);
    return;
  }
  m_worker = std::thread(&CModifyIPDlg::ModifyIPThread, this);
  SetTimer(kProgressTimer, 1000);
}

QStringList CModifyIPDlg::Outcomes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_outcomes;
}

QString CModifyIPDlg::ElapsedText() const { return ModifyIpElapsedText(m_nSeconds); }
QString CModifyIPDlg::CounterText() const { return ModifyIpCounterText(m_nTotal, m_nDone); }

void CModifyIPDlg::ShowTexts() {
  m_pElapsed->setText(ElapsedText());
  m_pCounter->setText(CounterText());
}

void CModifyIPDlg::OnTimer(UINT_PTR id) {
  if (id != kProgressTimer) return;
  // Counts timer ticks, so the time shown is as exact as the timer.
  ++m_nSeconds;
  ShowTexts();
}

LRESULT CModifyIPDlg::OnMessage(UINT msg, WPARAM, LPARAM) {
  if (msg != WM_WORKER_DONE) return 0;
  KillTimer(kProgressTimer);
  m_bWorkerDone = true;
  ShowTexts();
  accept();
  return 0;
}

// The worker uses the device list and the counters until it posts its
// message, so the box stays open until then.
void CModifyIPDlg::reject() {
  if (m_bWorkerDone) QDialog::reject();
}

void CModifyIPDlg::closeEvent(QCloseEvent* event) {
  if (m_bWorkerDone) QDialog::closeEvent(event);
  else event->ignore();
}

void CModifyIPDlg::ModifyIPThread() {
  kavo::InstallThreadAltStack();
  // Devices beyond kMaxBatchDevices are left out of the run and get no outcome line.
  const int n = std::min<int>(static_cast<int>(m_devices.size()), kMaxBatchDevices);
  std::vector<IpSlot> free(std::max(n, 1));
  const int m = n > 0 ? m_freeIps(free.data(), n) : 0;
  auto tell = [this](const QString& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcomes.push_back(line);
  };
  // With 5 devices and 3 free addresses, devices 3 and 4 get the "no address" line here and the
  // loop below changes devices 0 to 2.
  for (int i = std::max(m, 0); i < n; ++i) tell(FoundDevLine(m_devices[i].block.szIP, kNoFreeAddressText));
  for (int i = 0; i < m && i < n; ++i) {
    // Works on a changed copy, so the stored block still has the old address for the outcome line.
    const _FINDRA_DEV_INFO block = BatchMoved(m_devices[i].block, free[i]);
    const long result = m_pSearchCtrl->SetDevNetInfo(m_devices[i].index, &block, sizeof block);
    // Only a change the device accepted counts as done.
    if (result == 0) {
      ++m_nDone;
      tell(kavo::FromGbk(m_devices[i].block.szIP) + QString::fromUtf8(" → ") + kavo::FromGbk(block.szIP));
    } else {
      tell(FoundDevLine(m_devices[i].block.szIP, FoundDevResultText(result, 0)));
      ++m_nFailed;
      WriteLog(-2, "CModifyIPDlg::ModifyIPThread(): SetDevNetInfo failed, index=%ld, ret=%ld", m_devices[i].index,
               result);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // Pauses between devices but wakes at once when the destructor sets m_bStop; the wait returns
    // true in that case and ends the batch.
    if (m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_bStop; })) break;
  }
  PostMessage(this, WM_WORKER_DONE);
}
