#pragma once
// The "Broadcast Set" tab of the system configuration: all devices that can
// take part in one tree, the broadcast devices in another, two buttons to
// move devices between them, the codec (G711 or AAC), and OK, which puts
// the choice in effect and stores it in Config/BroadcastInfo.xml.
#include <QWidget>

#include "sys/WinTypes.h"

class CTreeCtrl;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

class CDlgBroadcast : public QWidget {
 public:
  enum { IDD = 337, ID_TIMER_LOAD = 1020 };
  explicit CDlgBroadcast(QWidget* parent);

  void InitDevTree();
  void InitBroadcastTree();
  // The file into the broadcast settings (3 s after creation).
  void LoadBroadcastInfo();
  void OnBnClickedAdd();
  void OnBnClickedRemove();
  void OnBnClickedOk();

  CTreeCtrl* m_treeBroadcast;  // 1376
  CTreeCtrl* m_treeAll;        // 1377
  QTreeWidgetItem* m_hBroadcastRoot = nullptr;
  QRadioButton* m_radG711;
  QRadioButton* m_radAac;
  QPushButton* m_btnAdd;
  QPushButton* m_btnRemove;
  QPushButton* m_btnOk;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void AddBroadcastItem(const struct DevInfo& dev);
  void OnTreeClicked(QTreeWidgetItem* item);
};
