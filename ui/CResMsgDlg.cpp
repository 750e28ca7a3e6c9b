#include "CResMsgDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "DlgHelpers.h"
#include "core/Settings.h"
#include "sys/BoxOwner.h"
#include "sys/DialogService.h"
#include "sys/DlgItems.h"
#include "sys/StringTable.h"
#include "sys/TextCodec.h"

namespace {

enum { IDC_MSG_TEXT = 1284, IDC_MSG_OK = 1000, IDC_MSG_CANCEL = 1001 };
enum { IDS_OK = 850, IDS_CANCEL = 851 };

std::function<void()>& StopAllAction() {
  static std::function<void()> action;
  return action;
}

// Extent of a text: a single line as drawn; several lines either by their
// real widths or, as the UTF-16 form measures them, by characters times the
// font's average character width.
QSize MeasureText(const QFontMetrics& fm, const QString& text, bool realWidths) {
  if (!text.contains('\n')) return QSize(fm.horizontalAdvance(text), fm.height());
  const QStringList lines = text.split('\n');
  int width = 0;
  for (const QString& line : lines)
    width = std::max(width,
                     realWidths ? fm.horizontalAdvance(line) : static_cast<int>(line.size()) * fm.averageCharWidth());
  return QSize(width, fm.height() * lines.size());
}

}  // namespace

MsgBoxGeometry MsgBoxLayout(int W, int H, int type) {
  MsgBoxGeometry g;
  const int width = W + 70;
  g.box = QRect(0, 0, width, H + 96);
  g.text = QRect(10, 10, W + 50, H + 10);
  if (type == CResMsgDlg::kTypeStopAll) {
    g.ok = QRect(width / 2 - 55, H + 25, 50, 23);
    g.cancel = QRect(width / 2 + 5, H + 25, 50, 23);
  } else {
    g.ok = QRect(width / 2 - 30, H + 25, 60, 23);
  }
  return g;
}

CResMsgDlg::CResMsgDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(false);
  setWindowTitle(kavo::FromGbk(g_strTitle));
  m_pText = new QLabel(this);
  m_pText->setTextFormat(Qt::PlainText);
  m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_pText->setWordWrap(true);
  m_pOk = new QPushButton(LoadString(IDS_OK), this);
  m_pCancel = new QPushButton(LoadString(IDS_CANCEL), this);
  m_pOk->setDefault(true);
  kavo::SetDlgCtrlID(m_pText, IDC_MSG_TEXT);
  kavo::SetDlgCtrlID(m_pOk, IDC_MSG_OK);
  kavo::SetDlgCtrlID(m_pCancel, IDC_MSG_CANCEL);
  connect(m_pOk, &QPushButton::clicked, this, &CResMsgDlg::OnBnClickedOk);
  connect(m_pCancel, &QPushButton::clicked, this, &CResMsgDlg::OnBnClickedCancel);
  QWidget::hide();
}

void CResMsgDlg::ShowMessage(const QString& text, int type, int) { ShowReply(text, false, type); }

void CResMsgDlg::ShowMessageA(const std::string& text, int type, int) { ShowReply(kavo::FromGbk(text), true, type); }

void CResMsgDlg::ShowReply(const QString& text, bool realWidths, int type) {
  if (!isVisible()) m_notices.clear();
  m_reply = text;
  m_replyTime = QTime::currentTime().toString("HH:mm:ss");
  Show(Composed(), realWidths, type);
}

// A notice joins those the operator has not answered yet, newest first,
// each with the time it came; a reply shown now becomes one of them.
void CResMsgDlg::ShowNotice(const QString& text) {
  const QString now = QTime::currentTime().toString("HH:mm:ss");
  if (!isVisible()) m_notices.clear(), m_reply.clear();
  if (!m_reply.isEmpty() && !m_bStopAllOnOk) m_notices.insert(m_notices.begin(), {m_replyTime, m_reply});
  m_reply.clear();
  m_notices.insert(m_notices.begin(), {now, text});
  if (m_notices.size() > kMaxListedNotices) m_notices.resize(kMaxListedNotices);
  Show(Composed(), false, kTypeInfo);
}

// The reply on top, the notices below it; a lone text without its time.
QString CResMsgDlg::Composed() const {
  if (m_notices.empty()) return m_reply;
  if (m_reply.isEmpty() && m_notices.size() == 1) return m_notices.front().second;
  QStringList lines;
  if (!m_reply.isEmpty()) lines << m_reply;
  for (const auto& [time, notice] : m_notices) lines << time + "  " + notice;
  return lines.join('\n');
}

void CResMsgDlg::Show(const QString& text, bool realWidths, int type) {
  const QSize extent = MeasureText(fontMetrics(), text, realWidths);
  int W = extent.width(), H = extent.height();
  m_bStopAllOnOk = 0;
  // A short message still leaves its title whole.
  W = std::max(W, kavo::ui::TitleRoom(this) - MsgBoxLayout(0, 0, type).box.width());
  QWidget::hide();
  m_pText->setText(text);
  // The measured extent can be narrower than the text really is (wide
  // characters against the average width): the label then wraps, and the
  // box grows to the wrapped lines instead of cutting them off.
  const int wrapped = m_pText->heightForWidth(MsgBoxLayout(W, H, type).text.width());
  if (wrapped > H) H = wrapped;
  const MsgBoxGeometry g = MsgBoxLayout(W, H, type);
  setFixedSize(g.box.size());
  m_pText->setGeometry(g.text);
  m_pText->show();
  m_pOk->setGeometry(g.ok);
  m_pCancel->setGeometry(g.cancel);
  m_pCancel->setVisible(type == kTypeStopAll);
  if (type == kTypeStopAll) m_bStopAllOnOk = 1;
  kavo::ui::CenterWindow(this);
  kavo::AttachBoxTo(this, kavo::BoxOwnerWindow(this, parentWidget()));
  show();
  raise();
  ++m_nShown;
  AnswerUnattended(text, type);
}

void CResMsgDlg::AnswerUnattended(const QString& text, int type) {
  if (!kavo::MsgBoxAnsweredInProcess()) return;
  kavo::MsgBoxRequest request;
  request.parent = this;
  request.caption = windowTitle();
  request.text = text;
  request.buttons = type == kTypeStopAll ? kavo::MsgBoxButtons::OkCancel : kavo::MsgBoxButtons::Ok;
  const kavo::MsgBoxAnswer answer = kavo::AskUser(request);
  const bool ok = answer == kavo::MsgBoxAnswer::Ok || answer == kavo::MsgBoxAnswer::Yes;
  // Pressed after the call returned, like a person would; a newer message
  // in between makes this answer void.
  const unsigned shown = m_nShown;
  QTimer::singleShot(0, this, [this, shown, ok] {
    if (shown != m_nShown || !isVisible()) return;
    if (ok) OnBnClickedOk();
    else OnBnClickedCancel();
  });
}

void CResMsgDlg::OnBnClickedOk() {
  QWidget::hide();
  m_notices.clear();
  m_reply.clear();
  if (m_bStopAllOnOk && StopAllAction()) StopAllAction()();
}

void CResMsgDlg::OnBnClickedCancel() {
  QWidget::hide();
  m_notices.clear();
  m_reply.clear();
}

void CResMsgDlg::SetStopAllAction(std::function<void()> action) { StopAllAction() = std::move(action); }

QString CResMsgDlg::Text() const { return m_pText->text(); }

void CResMsgDlg::closeEvent(QCloseEvent* event) {
  OnBnClickedCancel();
  event->ignore();
}

void CResMsgDlg::reject() { OnBnClickedCancel(); }
