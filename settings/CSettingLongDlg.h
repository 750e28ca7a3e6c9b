#pragma once
// The HTML configuration page of the configuration manager: created hidden
// and never shown. The program ships no configuration web page and loads
// none from a language library, so its bridge has no document; a page
// written for the bridge would be attached with SetDocument.
#include <QWidget>

#include <memory>

#include "settings/HtmlConfigBridge.h"

class CSettingLongDlg : public QWidget {
 public:
  enum { IDD = 213 };
  explicit CSettingLongDlg(QWidget* parent);
  ~CSettingLongDlg() override;

  void SetDocument(IHtmlDocument* doc);
  HtmlConfigBridge* Bridge() { return m_bridge.get(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<HtmlConfigBridge> m_bridge;
};
