#pragma once
// The general page: the recorder's own display language, menu
// transparency, device number, output resolution and start-up guide.
#include <string>

#include "haldenconfig/CConfigPage.h"

class QComboBox;
class QLineEdit;

namespace halden {

class CGeneralConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2001;
  static constexpr int kLanguageId = 2043, kTransparencyId = 2047, kDevIdId = 2051, kResolutionId = 2054,
                       kGuideId = 2020, kApplyId = 2121;

  CGeneralConfigDlg(CTessarDlg* container, QWidget* parent);

  // The text Apply sends for the controls as they stand.
  std::string BuildSetText() const;
  void OnApply();
  void ClearPage() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;

 private:
  QComboBox* m_language;
  QComboBox* m_transparency;
  QLineEdit* m_devId;
  QComboBox* m_resolution;
  QComboBox* m_guide;
};

}  // namespace halden
