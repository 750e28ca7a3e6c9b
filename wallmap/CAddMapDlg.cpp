/*
 * Collects the name and picture path of a new map and passes them to the map view that owns the
 * dialog. The view clears both fields before it shows the form, the file picker fills the path,
 * and the add button checks the two texts, converts them to GBK and calls AddMap on the owner.
 * Closing only hides the dialog, so the same instance serves the next opening.
 */
#include "wallmap/CAddMapDlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "sys/StringTable.h"
#include "sys/TextCodec.h"
#include "ui/CResMsgDlg.h"
#include "wallmap/CMapDlg.h"

CAddMapDlg::CAddMapDlg(CMapDlg* owner) : QDialog(owner), m_pOwner(owner), m_pMsgDlg(new CResMsgDlg(this)) {
  setObjectName("CAddMapDlg");
  setWindowTitle(LoadString(1010));
  auto* grid = new QGridLayout(this);
  m_editName = new QLineEdit(this);
  m_editName->setObjectName(QString::number(IDC_EDIT_NAME));
  // The limit counts UTF-16 units, not bytes: 30 Chinese characters pass it and become 60 bytes in
  // GBK.
  m_editName->setMaxLength(kMaxName);
  m_editPath = new QLineEdit(this);
  m_editPath->setObjectName(QString::number(IDC_EDIT_PATH));
  m_editPath->setEnabled(false);  // only Browse fills it
  auto* browse = new QPushButton(LoadString(1013), this);
  auto* add = new QPushButton(LoadString(1014), this);
  auto* cancel = new QPushButton(LoadString(1015), this);
  browse->setObjectName(QString::number(IDC_BTN_BROWSE));
  add->setObjectName(QString::number(IDC_BTN_ADD));
  cancel->setObjectName(QString::number(IDC_BTN_CANCEL));
  grid->addWidget(new QLabel(LoadString(1011), this), 0, 0);
  grid->addWidget(m_editName, 0, 1, 1, 2);
  grid->addWidget(new QLabel(LoadString(1012), this), 1, 0);
  grid->addWidget(m_editPath, 1, 1);
  grid->addWidget(browse, 1, 2);
  grid->addWidget(add, 2, 1);
  grid->addWidget(cancel, 2, 2);
  connect(browse, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });
  connect(add, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  adjustSize();
}

void CAddMapDlg::ClearFields() {
  m_editName->clear();
  m_editPath->clear();
}

void CAddMapDlg::OnBnClickedBrowse() {
  QFileDialog dlg(this, QString(), QString(), "File (*.jpg)");
  dlg.setDefaultSuffix("jpg");
  dlg.setFileMode(QFileDialog::ExistingFile);
  // A cancelled picker leaves an earlier chosen path in place.
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
    m_editPath->setText(dlg.selectedFiles().first());
}

void CAddMapDlg::OnBnClickedAdd() {
  if (m_editName->text().isEmpty()) return m_pMsgDlg->ShowMessage(LoadString(1008));
  if (m_editPath->text().isEmpty()) return m_pMsgDlg->ShowMessage(LoadString(1009));
  const std::string name = kavo::ToGbk(m_editName->text());
  const std::string path = kavo::ToGbk(m_editPath->text());
  if (m_pOwner) m_pOwner->AddMap(name, path);
  hide();
}

void CAddMapDlg::keyPressEvent(QKeyEvent* event) {
  // Push buttons in a QDialog are auto-default, so Enter typed in the name field would click one
  // of them. Escape still reaches QDialog and rejects.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}
