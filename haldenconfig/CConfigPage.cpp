/*
 * Common base of the configuration pages: it sends a page's settings and hands the recorder's
 * answers to it. OnMessage leads to TakeAnswers, which pops queued events and passes them to
 * ApplyAnswer as data just read, or to OnSetAnswer and ShowSetResult as the verdict on a change.
 * What counts as a valid answer depends on the container's pending request and current page, which
 * the pages share. The page's row in g_arrConfigPage supplies its name and its get and set
 * commands.
 */
#include "haldenconfig/CConfigPage.h"

#include <QFont>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

#include "core/PeerXml.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CSDKEvent.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sdk/dravik/Dravik.h"

namespace halden {

namespace {
constexpr int kNotReadYet = 1581;
}  // namespace

CConfigPage::CConfigPage(CTessarDlg* container, int pageIndex, int dialogId, QWidget* parent)
    : QWidget(parent), m_container(container), m_pageIndex(pageIndex), m_caption(new QLabel(this)) {
  NameByControlId(this, dialogId);
  ApplyLibraryBackground(this);
  QFont bold = m_caption->font();
  bold.setBold(true);
  bold.setPointSize(10);
  m_caption->setFont(bold);
  m_caption->move(10, 8);
  // A negative index means the page has no table row: it gets no caption and takes no answers.
  // SendSetConfig and ShowSetResult use the index unchecked, so such a page must not call them.
  if (pageIndex >= 0) m_caption->setText(LoadStr(g_arrConfigPage[pageIndex].nNameId));
  m_caption->adjustSize();
  hide();
}

LRESULT CConfigPage::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  // Only the response callback posts answer messages, and only to the page
  // it routes them to.
  if (msg >= WM_CFG_GENERAL && msg <= WM_CFG_MAINTAIN && m_pageIndex >= 0) TakeAnswers(msg, wParam);
  return 0;
}

void CConfigPage::ClearPage() {
  m_applied = 0;
  // Blocks SendSetConfig again, through RefuseUnread, until the page has been read anew.
  m_read = false;
  m_lastApplied.clear();
}

void CConfigPage::HideCaption() { m_caption->hide(); }

void CConfigPage::KeepInside(QWidget* control) {
  m_keptInside.emplace_back(control, control->pos());
  // Places the control at once; the null event marks a call that does not come from Qt.
  resizeEvent(nullptr);
}

void CConfigPage::resizeEvent(QResizeEvent* event) {
  if (event) QWidget::resizeEvent(event);
  constexpr int kMargin = 4;
  for (const auto& [control, place] : m_keptInside) {
    if (!control) continue;
    // Computed from the original place each time, so a control returns when the page grows. With x
    // = 400 and width 80, a page 450 wide puts it at 366, and one 600 wide puts it back at 400. A
    // control wider than the page starts at 0.
    const int x = std::max(0, std::min(place.x(), width() - control->width() - kMargin));
    const int y = std::max(0, std::min(place.y(), height() - control->height() - kMargin));
    control->move(x, y);
  }
}

// True means refused, with the message already shown, so the caller just returns.
bool CConfigPage::RefuseUnread() {
  if (m_read) return false;
  m_container->MsgDlg()->ShowMsg(g_arrConfigPage[m_pageIndex].strName + LoadStr(kNotReadYet), 2);
  return true;
}

bool CConfigPage::SendSetConfig(const std::string& text, int refusalId) {
  const int handle = m_container->LoginHandle();
  if (handle <= 0) {
    m_container->MsgDlg()->ShowMsg(m_container->NotLoggedInText(), 2);
    return false;
  }
  const int current = m_container->m_nCurPageIndex;
  const int command = g_arrConfigPage[m_pageIndex].nSetCmd;
  // The range test has to come first, as current indexes the table. The request goes out only
  // while the current page has the same set command as this one.
  if (current < 0 || current >= kConfigPageCount || g_arrConfigPage[current].nSetCmd != command) {
    // Sending nothing must not look like a sent request to anyone.
    m_container->MsgDlg()->ShowMsg(LoadStr(refusalId), 2);
    return false;
  }
  if (RefuseUnread()) return false;
  if (!m_container->SendForVerdict(handle, command, [&] {
        return Dravik_SetConfig(handle, command, 0, text.c_str(), static_cast<int>(text.size()));
      })) {
    m_container->MsgDlg()->ShowMsg(LoadStr(refusalId), 2);
    return false;
  }
  // True says that the request went out, not that the recorder accepted it; TakeAnswers handles
  // the verdict.
  return true;
}

// The element returned belongs to doc, so doc must outlive it. Null stands for text that does not
// parse, has no element, or whose first element has children.
const TiXmlElement* CConfigPage::FlatFirstElement(TiXmlDocument& doc, const std::string& text) {
  if (!kavo::xml::ParsePeerXml(doc, text)) return nullptr;
  const TiXmlElement* first = doc.FirstChildElement();
  return first && first->NoChildren() ? first : nullptr;
}

void CConfigPage::ApplyAnswer(int, const std::string& text) {
  // Here the answer is just counted and its text kept; nothing is read out of it.
  ++m_applied;
  m_lastApplied.assign(text);
}

void CConfigPage::ShowSetResult(bool refused) {
  m_container->MsgDlg()->ShowMsg(g_arrConfigPage[m_pageIndex].strName + LoadStr(refused ? 1132 : 1131), 2);
}

bool CConfigPage::IsVerdict(int command) const {
  const _CONFIG_PAGE_INFO& own = g_arrConfigPage[m_pageIndex];
  return command == own.nSetCmd && command != own.nGetCmd;
}

void CConfigPage::TakeAnswers(UINT message, WPARAM handle) {
  CSDKEventQueue& queue = CHaldenConfigApp::Instance().Queue();
  const _CONFIG_PAGE_INFO& own = g_arrConfigPage[m_pageIndex];
  for (std::unique_ptr<CSDKEvent> event = queue.PopSDKEvent(message); event; event = queue.PopSDKEvent(message)) {
    // nCommand carries the refusal mark along with the command, so IsRefused below needs the raw
    // value and not this one.
    int command = CommandOf(event->nCommand);
    // Both the command and the login handle must match the pending request; an answer to an
    // earlier request or login is freed unused, and the loop ends.
    if (command != m_container->m_nReqCmd || static_cast<int>(handle) != m_container->m_nReqHandle) return;
    // Data just read is applied only if the current page shares this page's set command; a verdict
    // is reported whichever page is current.
    int current = m_container->m_nCurPageIndex;
    // A page whose get and set commands are one (system information, disks)
    // takes the answer as a get answer.
    if (IsVerdict(command)) {
      OnSetAnswer(IsRefused(event->nCommand));
      ShowSetResult(IsRefused(event->nCommand));
    } else if (current >= 0 && g_arrConfigPage[current].nSetCmd == own.nSetCmd) {
      ApplyAnswer(command, event->text);
    }
  }
}

}  // namespace halden
