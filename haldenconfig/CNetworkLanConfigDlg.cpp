/*
 * Lays out the wired-network form, turns it into the text of a set request and fills it again from
 * the recorder's answer. One field table drives layout, request, parsing, clearing and enabling,
 * and the control id in each row ties an XML attribute to its edit box. Apply goes through the
 * address check and BuildSetText to SendSetConfig; answers come back through ApplyAnswer, and
 * OnSetAnswer adjusts the fields once a set is accepted.
 */
#include "haldenconfig/CNetworkLanConfigDlg.h"

#include <arpa/inet.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "core/PeerXml.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sys/TextCodec.h"

namespace halden {

namespace {

struct LanField {
  int label;
  int id;
  const char* attribute;
  bool readOnly;
};

// In the order the request carries them.
constexpr LanField kFields[] = {
    {4046, 2070, "IPAddress", false},  {4047, 2074, "Netmask", false}, {4048, 2078, "Gateway", false},
    {4049, 2082, "MacAddress", false}, {4050, 2085, "DNS1", false},    {4051, 2086, "DNS2", false},
    {4052, 2090, "Login", true},       {4053, 2124, "CloundID", true},
};
// These must stay equal to the ids of the matching kFields rows, since AddressesValid finds the
// edits through them.
constexpr int kIpField = 2070, kMaskField = 2074, kGatewayField = 2078;

bool IsDottedQuad(const QString& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.toStdString().c_str(), &address) == 1;
}

}  // namespace

CNetworkLanConfigDlg::CNetworkLanConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageLan, kDialogId, parent) {
  auto* dhcpLabel = new QLabel(LoadStr(4045), this);
  dhcpLabel->setGeometry(30, 43, 110, 18);
  m_dhcp = new QComboBox(this);
  NameByControlId(m_dhcp, kDhcpId);
  m_dhcp->addItem(LoadStr(1010));
  m_dhcp->addItem(LoadStr(1009));
  m_dhcp->setGeometry(150, 40, 180, 24);
  // Shown with the cloud id above the cloud state; sent the other way round.
  constexpr int kShownOrder[] = {0, 1, 2, 3, 4, 5, 7, 6};
  // Eight rows of 32 pixels take y from 75 to 331, which puts the Apply button at 341; a new field
  // moves it down by itself.
  int y = 75;
  for (int i : kShownOrder) {
    const LanField& f = kFields[i];
    auto* label = new QLabel(LoadStr(f.label), this);
    label->setGeometry(30, y + 3, 110, 18);
    auto* edit = new QLineEdit(this);
    NameByControlId(edit, f.id);
    edit->setReadOnly(f.readOnly);
    edit->setGeometry(150, y, 180, 24);
    y += 32;
  }
  auto* apply = new QPushButton(LoadStr(4028), this);
  NameByControlId(apply, kApplyId);
  apply->setGeometry(250, y + 10, 80, 26);
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
}

// Searches the children by object name, the id in decimal, so NameByControlId has to have run on
// the edit first. An id without an edit gives nullptr; the calls here pass only ids from kFields.
QLineEdit* CNetworkLanConfigDlg::Field(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

// The whole form goes out every time, read-only fields included and with automatic addressing too.
// Combo index 1 means automatic, the same mapping ApplyAnswer uses, and the edit texts are
// converted to GBK.
std::string CNetworkLanConfigDlg::BuildSetText() const {
  std::string text = "<LANConfig" + AttrLine("DHCP", m_dhcp->currentIndex() == 1 ? "1" : "0");
  for (const LanField& f : kFields) text += AttrLine(f.attribute, kavo::ToGbk(Field(f.id)->text()));
  return text + "\n/>";
}

bool CNetworkLanConfigDlg::AddressesValid() const {
  if (m_dhcp->currentIndex() == 1) return true;  // the recorder picks its own
  // Only the gateway may be left empty; an empty address or mask fails the dotted-quad test.
  const QString gateway = Field(kGatewayField)->text();
  return IsDottedQuad(Field(kIpField)->text()) && IsDottedQuad(Field(kMaskField)->text()) &&
         (gateway.isEmpty() || IsDottedQuad(gateway));
}

void CNetworkLanConfigDlg::OnApply() {
  if (m_container->LoginHandle() > 0 && RefuseUnread()) return;
  // A mistyped fixed address would leave the recorder unreachable.
  if (m_container->LoginHandle() > 0 && !AddressesValid()) {
    m_container->MsgDlg()->ShowMsg(LoadStr(kBadAddressText), 2);
    return;
  }
  SendSetConfig(BuildSetText());
}

void CNetworkLanConfigDlg::OnSetAnswer(bool refused) {
  // The edits follow the mode once the recorder has accepted it, not when the combo is changed;
  // after a refusal they stay as they were.
  if (!refused) SetFieldsEnabled(m_dhcp->currentIndex() == 0);
}

void CNetworkLanConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  TiXmlDocument doc;
  const TiXmlElement* root = FlatFirstElement(doc, text);
  // Text without a root element returns before MarkRead, so it neither counts as a read nor
  // touches the controls.
  if (!root) return;
  MarkRead();
  // Attributes may come in any order. Unknown ones are ignored, and a control whose attribute is
  // absent keeps its value.
  for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    if (std::strcmp(a->Name(), "DHCP") == 0) {
      const bool automatic = std::strcmp(a->Value(), "1") == 0;
      m_dhcp->setCurrentIndex(automatic ? 1 : 0);
      SetFieldsEnabled(!automatic);
      continue;
    }
    for (const LanField& f : kFields)
      if (std::strcmp(a->Name(), f.attribute) == 0) Field(f.id)->setText(kavo::FromGbk(a->Value()));
  }
}

void CNetworkLanConfigDlg::SetFieldsEnabled(bool enabled) {
  for (const LanField& f : kFields) Field(f.id)->setEnabled(enabled);
}

void CNetworkLanConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  // Index 0 is fixed addressing, so the edits must be enabled along with it.
  m_dhcp->setCurrentIndex(0);
  for (const LanField& f : kFields) Field(f.id)->clear();
  SetFieldsEnabled(true);
}

}  // namespace halden
