#pragma once
// The system information page: the recorder's identity, capacities and
// versions, read-only, and the QR code a phone scans to get the application
// and add the recorder to it.
#include <QImage>
#include <QString>

#include <string>

#include "haldenconfig/CConfigPage.h"

class QLabel;
class QLineEdit;

namespace halden {

class CSystemInfoConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2008;
  static constexpr int kCloudIdField = 2040, kHintId = 11006, kCaptionId = 2196, kPhoneCaptionId = 2137;
  // Where the QR code is drawn, whatever its version.
  static QRect QrRect() { return QRect(300, 305, 250, 250); }

  CSystemInfoConfigDlg(CTessarDlg* container, QWidget* parent);

  QLineEdit* Field(int id) const;
  bool QrReady() const { return m_qrReady; }
  const QImage& QrImage() const { return m_qrImage; }
  // The link behind the QR code (never logged).
  const std::string& Link() const { return m_link; }

  // Builds the link from the shown cloud id and the login, and its QR image.
  void MakeQRCode();
  void ClearPage() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_hint;
  std::string m_link;
  QImage m_qrImage;
  bool m_qrReady = false;
};

}  // namespace halden
