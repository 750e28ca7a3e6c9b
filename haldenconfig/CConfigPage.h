#pragma once
// A configuration page of the container: a child window that takes the
// recorder's answers addressed to it under the answer rule. Pages that are
// not built yet are this base with their caption only, so that the page
// array, the tree and the routing keep their indexes.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

#include "core/SecretMemory.h"
#include "haldenconfig/ConfigText.h"
#include "sys/MsgTarget.h"

class QLabel;
class TiXmlDocument;
class TiXmlElement;

namespace halden {

class CTessarDlg;

class CConfigPage : public QWidget, public CMsgTarget {
 public:
  CConfigPage(CTessarDlg* container, int pageIndex, int dialogId, QWidget* parent);

  int PageIndex() const { return m_pageIndex; }
  // Answers this page applied (its own get answers), for tests.
  int AppliedCount() const { return m_applied; }
  // Whether the page shows what the recorder holds (a get answer filled it).
  bool IsRead() const { return m_read; }
  std::string_view LastAppliedText() const { return m_lastApplied.view(); }

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Forgets what the page showed of a recorder (a reused container shows
  // another one next).
  virtual void ClearPage();
  // The verdict on this page's last change never came within the limit
  // (the no-answer text is shown): whatever waited for it takes choices
  // again.
  virtual void OnVerdictLost() {}

 protected:
  // A get answer that belongs to this page: fill the page from its text.
  // `command` is the answer's command (bits 0-23).
  virtual void ApplyAnswer(int command, const std::string& text);
  // Whether an answer of `command` is the verdict on a change this page
  // sends: its set command (when that is not also its read).
  virtual bool IsVerdict(int command) const;
  // A set answer of this page, just before its result message is shown.
  virtual void OnSetAnswer(bool /*refused*/) {}
  // The recorder's answer to this page's set: the page name and the result.
  virtual void ShowSetResult(bool refused);
  // The answer rule for the answers queued for `message`: take the oldest;
  // while it answers the last request (command and login handle), show the
  // result of a set or apply a get of the current page, and take the next;
  // the first one that does not match is discarded and ends the turn.
  void TakeAnswers(UINT message, WPARAM handle);
  // For pages with captions of their own.
  void HideCaption();
  // Keeps `control` whole inside the page: at its place now while the page
  // is large enough, else moved left and up as far as needed (a host whose
  // screen leaves the page small).
  void KeepInside(QWidget* control);
  void resizeEvent(QResizeEvent* event) override;
  // A get answer filled the page: from now on its set may be sent.
  void MarkRead() { m_read = true; }
  // False, with the page name and string 1581 shown, while the page was
  // never read: its controls hold built-in values, and sending them would
  // overwrite the recorder's settings with what nobody chose.
  bool RefuseUnread();
  // Sends this page's set text while it is the current page. False when
  // nothing went out: logged out (1134 shown), the page never read (1581),
  // another page is current or the SDK refused (the refusal text shown).
  // The request bookkeeping is only written for a text that is sent, and
  // the container then watches for its answer.
  bool SendSetConfig(const std::string& text, int refusalId = 1132);
  // The document's first element when the text parses and that element has
  // no child nodes; nullptr otherwise.
  static const TiXmlElement* FlatFirstElement(TiXmlDocument& doc, const std::string& text);

  CTessarDlg* m_container;

 private:
  int m_pageIndex;
  QLabel* m_caption;
  int m_applied = 0;
  bool m_read = false;
  kavo::SecretString m_lastApplied;                                // an account list's answer holds passwords
  std::vector<std::pair<QPointer<QWidget>, QPoint>> m_keptInside;  // with their own places
};

}  // namespace halden
