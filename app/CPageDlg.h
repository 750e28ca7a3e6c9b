#pragma once
// The page tab bar across the top of the main window: six tabs choose the
// page (each guarded by a right), seven pieces between and beside them
// carry the slanted tab edges, and a right click on the tab of another page
// offers to move that page onto an extension screen.
#include <QRect>
#include <QWidget>

#include <array>
#include <string>

#include "sys/PreTranslate.h"
#include "sys/WinTypes.h"

class CLumoraDlg;
class CXImageButton;
class QMenu;

// Control ids of the bar in their left-to-right order: the left end, then
// tab, piece, tab, ... and the right end.
constexpr std::array<int, 13> kPageBarControls = {1281, 1012, 1280, 1013, 1282, 1014, 1283,
                                                  1015, 1284, 1016, 1285, 1017, 1286};
// The screen menu's commands.
enum : UINT { ID_MOVE_TO_SCREEN1 = 32866, ID_MOVE_TO_SCREEN2 = 32867, ID_MOVE_TO_SCREEN3 = 32868 };

// The picture (1..9 for tab1.png .. tab9.png) of each control, in the order
// above, with tab k (1..6) chosen.
std::array<int, 13> TabFaces(int k);
// Where each control goes, from the bar's left edge, with tab k chosen.
std::array<QRect, 13> TabGeometry(int k, int left = 0);

class CPageDlg : public QWidget, public IPreTranslate {
 public:
  enum { IDD = 133 };
  static constexpr COLORREF kChosenColor = 0x2171F7;

  explicit CPageDlg(CLumoraDlg* mainDlg);

  BOOL OnInitDialog();
  void OnBnClickedBtnPreview();
  void OnBnClickedBtnRecord();
  void OnBnClickedBtnAlarm();
  void OnBnClickedBtnConfig();
  void OnBnClickedBtnTVWall();
  void OnBnClickedBtnMap();
  // Localises the screen menu and checks the screen the page is on.
  void OnInitMenuPopup(QMenu* menu);
  void ResizeBar(BOOL bMax);
  PreTranslateResult PreTranslateMessage(QObject* receiver, QEvent* event) override;

  // The screen popup of menu 210 (its sixth popup), owned by the caller.
  static QMenu* LoadScreenMenu(QWidget* owner);

  CXImageButton* Tab(int k) const { return m_btnTab[k - 1]; }
  int ChosenTab() const { return m_nChosen; }

  int m_bInited = 0;
  QWidget* m_hRClickTab = nullptr;  // the tab last right-clicked with the screen menu
  std::string m_strTabImage[9];

 private:
  void OnTabClicked(int k);
  void Redraw(int k);
  bool ShowScreenMenu(QWidget* tab);
  int PageOfTab(const QWidget* tab) const;  // 1..5 for tabs 1013..1017, else 0

  CLumoraDlg* m_pMainDlg;
  CXImageButton* m_btnTab[6];
  CXImageButton* m_btnControl[13];  // every control, in template order
  int m_nChosen = 1;
};
