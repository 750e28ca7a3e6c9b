#pragma once
// The rename box: one edit in a "Name" frame. Every change is copied into
// the caller's buffer at once; OK and Cancel only decide the result (IDOK,
// IDCANCEL). The edit takes at most 32 characters and never more than the
// caller's buffer holds in the stored encoding (GBK), so the copy can never
// overflow it.
#include <QDialog>

#include <cstddef>

class QLineEdit;
class CTGroupBox;

class CDlgModifyName : public QDialog {
  Q_OBJECT
 public:
  enum { IDD = 355, kMaxChars = 32 };
  // pszName: the caller's name buffer of nameSize bytes (GBK, zero-ended).
  CDlgModifyName(char* pszName, size_t nameSize, QWidget* parent = nullptr);

  int DoModal();
  QLineEdit* Edit() const { return m_pEdit; }

 protected:
  void OnInitDialog();
  void reject() override;

 private:
  void OnEnChangeName();

  char* m_pszName;
  size_t m_nNameSize;
  CTGroupBox* m_pGroup;
  QLineEdit* m_pEdit;
};
