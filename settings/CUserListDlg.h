#pragma once
// The left column of the user page: the user tree (groups with their users)
// above the role tree. A click in a tree hands the record to the editing
// area through the main window.
#include <QImage>
#include <QWidget>

class CTreeCtrl;

class CUserListDlg : public QWidget {
  Q_OBJECT
 public:
  enum { IDD = 142, IDC_TREE_USER = 1074, IDC_TREE_ROLE = 1075 };

  explicit CUserListDlg(QWidget* parent = nullptr);

  void RefreshUserTree();
  void RefreshRoleTree();
  void OnNMClickTreeUser(const QPoint& pos);
  void OnNMClickTreeRole(const QPoint& pos);

  CTreeCtrl* UserTree() const { return m_treeUser; }
  CTreeCtrl* RoleTree() const { return m_treeRole; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CTreeCtrl* m_treeUser;
  CTreeCtrl* m_treeRole;
  QImage m_imgBack;
};
