#include "haldenconfig/CStorageDevConfigDlg.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "haldenconfig/CDevInfo.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CSDKEvent.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenConfirm.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sdk/dravik/Dravik.h"
#include "sys/TextCodec.h"
#include "ui/CReportCtrl.h"

namespace halden {

namespace {

constexpr int NVRCFG_STORAGE_FORMAT = 3501, NVRCFG_SET_STORAGE_POLICY = 3503;
constexpr int kNoDisk = 1381, kFormatWarning = 1548;
constexpr int kOverwrite = 1125, kStopRecording = 1126;

QString StatusText(int status) {
  switch (status) {
    case 0: return LoadStr(1374);
    case 1: return LoadStr(1376);
    case 2: return LoadStr(1375);
    case 3: return LoadStr(1377);
    default: return QString();
  }
}

QString MountedText(int mounted) { return mounted == 0 ? LoadStr(1380) : mounted == 1 ? LoadStr(1379) : QString(); }

}  // namespace

CStorageDevConfigDlg::CStorageDevConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageStorage, kDialogId, parent),
      m_list(new CReportCtrl(this)),
      m_format(new QPushButton(LoadStr(4061), this)),
      m_policy(new QComboBox(this)) {
  using kavo::ui::LVCFMT_CENTER;
  using kavo::ui::LVCFMT_LEFT;
  NameByControlId(m_list, kListId);
  struct Column {
    int text, format, width;
  };
  const Column columns[] = {{1011, LVCFMT_CENTER, 60}, {1121, LVCFMT_CENTER, 120}, {1122, LVCFMT_LEFT, 80},
                            {1123, LVCFMT_LEFT, 80},   {1124, LVCFMT_LEFT, 80},    {1378, LVCFMT_LEFT, 80}};
  int position = 0;
  for (const Column& c : columns) m_list->AddColumn(position++, LoadStr(c.text), c.format, c.width);
  m_list->ShowGridLines(TRUE);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setGeometry(10, 35, 520, 200);

  NameByControlId(m_format, kFormatId);
  m_format->setGeometry(540, 35, 90, 26);
  KeepInside(m_format);
  connect(m_format, &QPushButton::clicked, this, [this] { OnFormat(); });

  auto* label = new QLabel(LoadStr(4062), this);
  label->setGeometry(10, 252, 70, 22);
  NameByControlId(m_policy, kPolicyId);
  m_policy->addItem(LoadStr(kOverwrite));
  m_policy->addItem(LoadStr(kStopRecording));
  m_policy->setGeometry(85, 250, 120, 24);
  ShowRecorderPolicy(-1);
  // The operator's choice only: showing the recorder's policy sends nothing.
  connect(m_policy, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnPolicyChosen(i); });
}

bool CStorageDevConfigDlg::PageIsShown() const {
  const int current = m_container->m_nCurPageIndex;
  return current >= 0 && current < kConfigPageCount && g_arrConfigPage[current].nSetCmd == NVRCFG_STORAGE;
}

void CStorageDevConfigDlg::ShowRecorderPolicy(int policy) {
  m_recorderPolicy = policy >= 0 && policy < m_policy->count() ? policy : -1;
  m_policy->setCurrentIndex(m_recorderPolicy);
  m_policy->setEnabled(m_recorderPolicy >= 0);
}

void CStorageDevConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  // The page is read anew (the disks come before the policy): a verdict
  // that never came no longer holds back the policy read with them.
  m_policySent = -1;
  m_list->RemoveRows();
  std::vector<DiskRow> rows;
  if (!ParseDiskAnswer(text, rows)) return;
  for (DiskRow& r : rows) {
    const int row = m_list->AddRow(m_list->GetItemCount(), QStringLiteral("1"));
    m_list->SetCellText(row, 1, kavo::FromGbk(r.name));
    m_list->SetCellText(row, 2, kavo::FromGbk(r.used));
    m_list->SetCellText(row, 3, kavo::FromGbk(r.total));
    if (r.hasStatus) m_list->SetCellText(row, 4, StatusText(r.disk.nStatus));
    if (r.hasMounted) m_list->SetCellText(row, 5, MountedText(r.disk.nMounted));
    m_disks[row] = std::move(r.disk);
  }
}

LRESULT CStorageDevConfigDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CFG_STORAGE_POLICY) {
    TakeActionAnswers(wParam);
    return 0;
  }
  return CConfigPage::OnMessage(msg, wParam, lParam);
}

// The policy answer is matched by its own command, not by the last
// request; the recorder's verdicts on a format or a policy change are shown,
// so that a refusal on its side is not left standing as a success.
void CStorageDevConfigDlg::TakeActionAnswers(WPARAM handle) {
  CSDKEventQueue& queue = CHaldenConfigApp::Instance().Queue();
  for (auto event = queue.PopSDKEvent(WM_CFG_STORAGE_POLICY); event; event = queue.PopSDKEvent(WM_CFG_STORAGE_POLICY)) {
    if (static_cast<int>(handle) != m_container->m_nReqHandle) return;
    const int command = CommandOf(event->nCommand);
    const bool refused = IsRefused(event->nCommand);
    if (command == NVRCFG_GET_STORAGE_POLICY && !refused) {
      int policy = 0;
      if (PageIsShown() && m_policySent < 0 && ParsePolicyAnswer(event->text, policy)) ShowRecorderPolicy(policy);
    } else if (command == NVRCFG_SET_STORAGE_POLICY) {
      if (m_policySent < 0) continue;  // of a session before
      // Accepted: the recorder holds the choice; refused: it kept its own.
      ShowRecorderPolicy(refused ? m_recorderPolicy : m_policySent);
      m_policySent = -1;
      if (PageIsShown()) ShowSetResult(refused);
    } else if (command == NVRCFG_STORAGE_FORMAT) {
      if (!m_formatAwaited) continue;  // of a session before, or given up on
      m_formatAwaited = false;
      if (!PageIsShown()) continue;
      ShowSetResult(refused);
      // A format changes the disks' use: show it.
      if (!refused) m_container->RequestPageConfig(kPageStorage);
    } else {
      return;
    }
  }
}

void CStorageDevConfigDlg::OnFormat() {
  int selected = -1;
  for (int row = 0; row < m_list->GetItemCount() && selected < 0; ++row)
    if (m_list->GetRowState(row) & RR_SELECTED) selected = row;
  if (selected < 0) return m_container->MsgDlg()->ShowMsg(LoadStr(kNoDisk), 2);
  auto disk = m_disks.find(selected);
  if (disk == m_disks.end()) return;
  // Formatting erases every recording on the disk.
  if (!ConfirmDestructive(this, LoadStr(kFormatWarning))) return;
  const std::string request = "<FORMAT_PARAM\r\nDevIndex=\"" + std::to_string(disk->second.nDevIndex) +
                              "\"\r\nVerifyMark=\"" + std::to_string(disk->second.nVerifyMark) + "\"\r\n/>";
  const CDevInfo* dev = m_container->CurDevInfo();
  const int handle = dev ? dev->nLoginHandle : 0;
  // Sent is not formatted: the recorder's verdict says which it was.
  if (!m_container->SendForVerdict(handle, NVRCFG_STORAGE_FORMAT, [&] {
        return Dravik_SystemControl(handle, NVRCFG_STORAGE_FORMAT, 0, request.c_str());
      }))
    return ShowSetResult(true);
  m_formatAwaited = true;
}

// No verdict came: the page takes the next choice, and reads the disks and
// the policy again, since the recorder may or may not have made the change.
void CStorageDevConfigDlg::OnVerdictLost() {
  m_formatAwaited = false;
  m_policySent = -1;
  if (PageIsShown()) m_container->RequestPageConfig(kPageStorage);
}

void CStorageDevConfigDlg::OnPolicyChosen(int index) {
  const int handle = m_container->LoginHandle();
  if (handle == 0) return m_container->MsgDlg()->ShowMsg(m_container->NotLoggedInText(), 2);
  if (!PageIsShown()) return;
  // The built-in entry before the recorder's policy was read is nobody's
  // choice; one verdict at a time.
  if (m_recorderPolicy < 0) return ShowRecorderPolicy(-1);
  if (m_policySent >= 0) return m_policy->setCurrentIndex(m_policySent);
  const std::string request = "<StrategyConfig\r\nStoragePolicy=\"" + std::to_string(index) + "\"\r\n/>";
  if (!m_container->SendForVerdict(handle, NVRCFG_SET_STORAGE_POLICY, [&] {
        return Dravik_SetConfig(handle, NVRCFG_SET_STORAGE_POLICY, 0, request.c_str(),
                                static_cast<int>(request.size()));
      })) {
    ShowRecorderPolicy(m_recorderPolicy);
    return ShowSetResult(true);
  }
  // The success text waits for the recorder's verdict.
  m_policySent = index;
}

void CStorageDevConfigDlg::resizeEvent(QResizeEvent* event) {
  CConfigPage::resizeEvent(event);
  constexpr int kListWidth = 520, kGap = 10, kFormatWidth = 90;
  QRect list = m_list->geometry();
  list.setWidth(std::min(kListWidth, width() - list.x() - 2 * kGap - kFormatWidth));
  m_list->setGeometry(list);
  m_format->move(list.right() + 1 + kGap, m_format->y());
}

void CStorageDevConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  m_list->RemoveRows();
  m_disks.clear();
  m_policySent = -1;
  m_formatAwaited = false;
  ShowRecorderPolicy(-1);
}

}  // namespace halden
