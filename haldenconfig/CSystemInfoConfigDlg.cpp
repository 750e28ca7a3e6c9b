/*
 * Fills a column of read-only fields from the recorder's XML answer and turns the cloud id plus
 * the current login into a QR image. One table drives building, filling and clearing the fields.
 * ApplyAnswer writes the fields first, then MakeQRCode reads the cloud id back from its field, and
 * paintEvent draws the image once the ready flag is set.
 */
#include "haldenconfig/CSystemInfoConfigDlg.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <cstring>
#include <memory>

#include "core/PeerXml.h"
#include "haldenconfig/CDevInfo.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "haldenconfig/PhoneLink.h"
#include "haldenconfig/QrEncode.h"
#include "sys/TextCodec.h"

namespace halden {

namespace {

struct FieldRow {
  int label;
  int id;
  const char* attribute;
};

// Each row holds the label's string number, the field's control number and the XML attribute that
// fills it. A new row needs no other code, but it moves the later rows down by 26.
constexpr FieldRow kFields[] = {
    {4065, 2021, "ProductModel"}, {4053, 2040, "CloudID"},         {4066, 2023, "SerialNumber"},
    {4067, 2198, "ChannelNum"},   {4068, 2200, "HdNum"},           {4069, 2202, "AlarmIn"},
    {4070, 2204, "AlarmOut"},     {4071, 2029, "SoftwareVersion"}, {4072, 2034, "HardwareVersion"},
    {4073, 2037, "ReleaseTime"},
};
constexpr int kHintText = 1390;

QLabel* Caption(QWidget* parent, int id, const QString& text, const QRect& where) {
  auto* label = new QLabel(text, parent);
  NameByControlId(label, id);
  label->setFont(BoldCaptionFont(label->font()));
  label->setGeometry(where);
  return label;
}

}  // namespace

CSystemInfoConfigDlg::CSystemInfoConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageSystemInfo, kDialogId, parent) {
  HideCaption();
  Caption(this, kCaptionId, LoadStr(4063), QRect(20, 10, 200, 20));
  int y = 40;
  for (const FieldRow& row : kFields) {
    auto* label = new QLabel(LoadStr(row.label), this);
    label->setGeometry(20, y + 3, 100, 18);
    auto* field = new QLineEdit(this);
    NameByControlId(field, row.id);
    field->setReadOnly(true);
    field->setGeometry(125, y, 165, 22);
    y += 26;
  }
  Caption(this, kPhoneCaptionId, LoadStr(4064), QRect(300, 280, 200, 20));
  // Two lines where a language's hint needs them.
  m_hint = Caption(this, kHintId, QString(), QRect(20, 546, 700, 36));
  m_hint->setWordWrap(true);
}

// The control number in decimal is the field's object name; an id that no field bears gives null.
QLineEdit* CSystemInfoConfigDlg::Field(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

void CSystemInfoConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return;
  for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) {
    // Only top-level elements without children supply values; attributes that match no row are
    // skipped, and fields not mentioned keep their text.
    if (e->NoChildren()) {
      for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        for (const FieldRow& row : kFields)
          if (std::strcmp(a->Name(), row.attribute) == 0) Field(row.id)->setText(kavo::FromGbk(a->Value()));
    }
    // Must follow the attribute loop, since the link is built from the cloud id now in the field.
    MakeQRCode();
  }
}

void CSystemInfoConfigDlg::MakeQRCode() {
  // The field holds Unicode, so the id goes back to the GBK bytes it arrived in.
  const std::string cloudId = kavo::ToGbk(Field(kCloudIdField)->text());
  const CDevInfo* dev = m_container->CurDevInfo();
  m_hint->setText(LoadStr(kHintText));
  // The login the host connected with: its user, not a fixed one, so that
  // the phone gets a pair that works.
  const std::string link = BuildPhoneLink(ReadPhoneLinkSite(),
                                          ScrambleQRText(cloudId, dev ? dev->szUser : std::string(),
                                                         dev ? dev->szPassword.view() : std::string_view()));
  if (link.size() > kPhoneLinkLimit) return;
  auto symbol = std::make_unique<QrSymbol>();
  // Both early returns come before the members are assigned, so image, link and ready flag change
  // together.
  if (!QR_Encode(link.c_str(), *symbol)) return;
  QImage image(symbol->nSize, symbol->nSize, QImage::Format_Indexed8);
  image.setColorCount(256);
  // A grey palette makes each module byte its own brightness: 0 is black, 255 white.
  for (int i = 0; i < 256; ++i) image.setColor(i, qRgb(i, i, i));
  // Copied row by row because the strides differ: symbol rows lie kQrMaxSize apart, while QImage
  // pads its rows to four bytes, so 33 modules take 36.
  for (int y = 0; y < symbol->nSize; ++y)
    std::memcpy(image.scanLine(y), symbol->nModules + y * kQrMaxSize, static_cast<size_t>(symbol->nSize));
  m_qrImage = image;
  m_link = link;
  m_qrReady = true;
  update();
}

void CSystemInfoConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  for (const FieldRow& row : kFields) Field(row.id)->clear();
  m_hint->clear();
  // The link is built from the login, so it goes when the page is cleared.
  m_link.clear();
  m_qrImage = QImage();
  m_qrReady = false;
  // Without a repaint the old code would stay on the screen.
  update();
}

void CSystemInfoConfigDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), LibraryBackground());
  // Nearest neighbour, so the modules stay sharp.
  if (m_qrReady) painter.drawImage(QrRect(), m_qrImage);
}

}  // namespace halden
