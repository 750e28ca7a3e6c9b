/*
 * Runs a modal countdown on a one-second timer. DoModal sets title, text and timer, then blocks in
 * exec until OnTimer or reject calls done. Call SetSeconds before DoModal: the start value is
 * shown at once, and the ticks lower that same member.
 */
#include "CCountDownDlg.h"

#include <QLabel>
#include <QThread>

#include "DlgHelpers.h"
#include "WinStyles.h"
#include "core/Settings.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {
enum { IDC_COUNT_TEXT = 1431, IDS_SEARCHING = 1486 };
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 1000;
constexpr unsigned long kLastLookMs = 300;  // the 0 stays readable this long
}  // namespace

CCountDownDlg::CCountDownDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(kavo::ui::DialogUnitsToPixels(this, 323, 106));
  m_pText = new QLabel(this);
  m_pText->setTextFormat(Qt::PlainText);
  m_pText->setAlignment(Qt::AlignCenter);
  m_pText->setGeometry(rect().adjusted(10, 10, -10, -10));
  kavo::SetDlgCtrlID(m_pText, IDC_COUNT_TEXT);
}

int CCountDownDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CCountDownDlg::OnInitDialog() {
  setWindowTitle(kavo::FromGbk(g_strTitle));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  kavo::ui::CenterWindow(this);
  m_strText = LoadString(IDS_SEARCHING);
  ShowCount();
  SetTimer(kTickTimer, kTickMs);
}

QString CCountDownDlg::Text() const { return m_pText->text(); }

void CCountDownDlg::ShowCount() { m_pText->setText(m_strText + QString::asprintf("...%ds", m_nSeconds)); }

void CCountDownDlg::OnTimer(UINT_PTR id) {
  if (id != kTickTimer) return;
  // Started at 2, the box shows 1 after the first tick; the second tick shows 0 and closes it.
  m_nSeconds -= 1;
  ShowCount();
  if (m_nSeconds > 0) return;
  // repaint draws at once. The sleep below blocks the event loop, so a merely queued update would
  // not show the 0.
  m_pText->repaint();
  QThread::msleep(kLastLookMs);
  KillTimer(kTickTimer);
  done(kavo::ui::IDOK);
}

void CCountDownDlg::reject() {
  KillTimer(kTickTimer);
  done(kavo::ui::IDCANCEL);
}
