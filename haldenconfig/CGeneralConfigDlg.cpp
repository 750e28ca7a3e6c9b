/*
 * Translates between five controls and the attributes of one flat GeneralConfig element. A get
 * answer fills the controls and marks the page as read; Apply builds the text from the controls as
 * they stand and hands it to SendSetConfig, which refuses a page that was never read. Combo
 * entries are handled by index, so their order is part of the translation.
 */
#include "haldenconfig/CGeneralConfigDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "core/PeerXml.h"
#include "haldenconfig/ConfigPageTable.h"
#include "haldenconfig/HaldenPalette.h"
#include "haldenconfig/HaldenStrings.h"
#include "sys/TextCodec.h"

namespace halden {

namespace {

// Adds a caption and its combo in one row. The entries appear in the order of `choices`, and their
// positions are what BuildSetText and ApplyAnswer work with.
QComboBox* LabelledCombo(QWidget* page, int label, int id, std::initializer_list<int> choices, int y) {
  auto* caption = new QLabel(LoadStr(label), page);
  caption->setGeometry(30, y + 3, 110, 18);
  auto* combo = new QComboBox(page);
  NameByControlId(combo, id);
  for (int choice : choices) combo->addItem(LoadStr(choice));
  combo->setGeometry(150, y, 180, 24);
  combo->setCurrentIndex(0);
  return combo;
}

// "0" -> 0, "1" -> 1, anything else -> 2.
int ThreeWay(const char* value) {
  if (std::strcmp(value, "0") == 0) return 0;
  return std::strcmp(value, "1") == 0 ? 1 : 2;
}

}  // namespace

CGeneralConfigDlg::CGeneralConfigDlg(CTessarDlg* container, QWidget* parent)
    : CConfigPage(container, kPageGeneral, kDialogId, parent) {
  m_language = LabelledCombo(this, 4029, kLanguageId, {1001, 1002, 1003}, 40);
  m_transparency = LabelledCombo(this, 4030, kTransparencyId, {1004, 1005, 1006}, 75);
  auto* devLabel = new QLabel(LoadStr(4027), this);
  devLabel->setGeometry(30, 113, 110, 18);
  m_devId = new QLineEdit(this);
  NameByControlId(m_devId, kDevIdId);
  m_devId->setGeometry(150, 110, 180, 24);
  m_resolution = LabelledCombo(this, 4031, kResolutionId, {1007, 1008}, 145);
  // The two ids are in descending order because entry 0 has to be the one that stands for
  // GuideEnable "0".
  m_guide = LabelledCombo(this, 4032, kGuideId, {1010, 1009}, 180);
  auto* apply = new QPushButton(LoadStr(4028), this);
  NameByControlId(apply, kApplyId);
  apply->setGeometry(250, 230, 80, 26);
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
}

// Language and Transparency go out as the bare index, the other two combos as mapped texts: entry
// 0 of the resolution gives "1024*768", entry 1 of the guide gives "1".
std::string CGeneralConfigDlg::BuildSetText() const {
  return "<GeneralConfig" + AttrLine("Language", std::to_string(m_language->currentIndex())) +
         AttrLine("Transparency", std::to_string(m_transparency->currentIndex())) +
         AttrLine("DevID", kavo::ToGbk(m_devId->text())) +
         AttrLine("Resolution", m_resolution->currentIndex() == 0 ? "1024*768" : "1280*1024") +
         AttrLine("GuideEnable", m_guide->currentIndex() == 0 ? "0" : "1") + "\n/>";
}

void CGeneralConfigDlg::OnApply() { SendSetConfig(BuildSetText()); }

void CGeneralConfigDlg::ApplyAnswer(int command, const std::string& text) {
  CConfigPage::ApplyAnswer(command, text);
  TiXmlDocument doc;
  const TiXmlElement* root = FlatFirstElement(doc, text);
  // A text that is not one flat element changes no control and does not mark the page as read.
  if (!root) return;
  MarkRead();
  // Attributes may come in any order; one that is missing leaves its control as it was, and
  // unknown names are skipped.
  for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
    const std::string name = a->Name();
    const char* value = a->Value();
    if (name == "Language") {
      m_language->setCurrentIndex(ThreeWay(value));
    } else if (name == "Transparency") {
      m_transparency->setCurrentIndex(ThreeWay(value));
    } else if (name == "DevID") {
      m_devId->setText(kavo::FromGbk(value));
    } else if (name == "Resolution") {
      // Any other text selects entry 1, which BuildSetText writes as "1280*1024".
      m_resolution->setCurrentIndex(std::strcmp(value, "1024*768") == 0 ? 0 : 1);
    } else if (name == "GuideEnable") {
      m_guide->setCurrentIndex(std::strcmp(value, "1") == 0 ? 1 : 0);
    }
  }
}

void CGeneralConfigDlg::ClearPage() {
  CConfigPage::ClearPage();
  for (QComboBox* combo : {m_language, m_transparency, m_resolution, m_guide}) combo->setCurrentIndex(0);
  m_devId->clear();
}

}  // namespace halden
