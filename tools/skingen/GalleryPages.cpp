/*
 * Builds the gallery's sample pages out of the kit's real controls, placed at fixed coordinates
 * and filled with made-up data. BuildPages calls one function per page; each creates a parentless
 * Backdrop as the page and hangs its controls on it, so deleting the page frees them all. Small
 * helpers put image buttons, tab bars, captions and the device tree into a wanted state without
 * user input. Captions taken from the string table are read during building, so the application
 * object must exist and the language be selected beforehand.
 */
#include "GalleryPages.h"
#include "sys/StringTable.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>

#include "core/AppUtils.h"
#include "ui/CGdiManger.h"
#include "ui/CGdipButton.h"
#include "ui/CReportCtrl.h"
#include "ui/CSkinSlider.h"
#include "ui/CSkinStatic.h"
#include "ui/CTGroupBox.h"
#include "ui/CTransparentStatic.h"
#include "ui/CXImageButton.h"
#include "ui/SkinFiles.h"
#include "ui/SkinTheme.h"
#include "ui/WinStyles.h"

namespace gallery {
namespace {

using namespace kavo::ui;

// No separator is added before "Images/", so the program path has to end with one.
std::string ImagePath(const char* name) { return GetProgramPath() + "Images/" + name; }

// A widget that paints one of the skin's background pictures stretched over
// itself, the way the panels paint theirs.
class Backdrop : public QWidget {
 public:
  // With a null parent the backdrop is a page of its own, owned by the caller; otherwise it is a
  // panel placed in its parent's coordinates.
  Backdrop(const char* image, QWidget* parent, QRect geometry) : QWidget(parent), m_image(ImagePath(image)) {
    setGeometry(geometry);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // If the picture cannot be drawn, the plain panel colour fills the area, so the controls on
    // top still have a background.
    if (!m_gdi.DrawImageFile(m_image, rect(), &p)) p.fillRect(rect(), skin::kPanel);
  }

 private:
  CGdiManger m_gdi;
  std::string m_image;
};

QLabel* Caption(const QString& text, QWidget* parent, int x, int y, int w = 200) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, 16);
  QPalette pal = label->palette();
  // Only the text colour changes; the rest of the palette stays as the label had it.
  pal.setColor(QPalette::WindowText, skin::kTextDim);
  label->setPalette(pal);
  return label;
}

// One image button in a given state.
CGdipButton* Button(QWidget* parent, unsigned face, QRect geometry, const QString& caption = {},
                    const char* state = "normal", COLORREF color = 0) {
  auto* b = new CGdipButton(parent);
  b->setGeometry(geometry);
  b->LoadImageRes(face, "PNG");
  // The colour is used only together with a caption; a button without one ignores the argument.
  if (!caption.isEmpty()) {
    b->SetCaption(caption);
    b->SetCaptionColor(color);
  }
  const QString s = state;
  // No real mouse is over the button in a screenshot, so the hover handler is called directly. Any
  // state name not tested here, "normal" included, leaves the button as loaded.
  if (s == "hot") b->OnMouseHover();
  if (s == "pressed") b->setDown(true);
  if (s == "disabled") b->setEnabled(false);
  return b;
}

// The page tab bar with tab `chosen` (0..5) chosen, as the tab bar lays it out.
void TabBar(QWidget* parent, int x, int y, int chosen) {
  // The tab bar's own captions, in the language chosen.
  static const UINT kCaptions[] = {280, 281, 282, 283, 289, 292};
  int left = x + 7;
  // Thirteen parts alternate: seven joining pieces at even positions and six tabs at odd ones.
  // Part 3 is tab 1; part 4 is the piece between tabs 1 and 2.
  for (int part = 0; part < 13; ++part) {
    auto* b = new CXImageButton(parent);
    const bool isTab = part % 2 == 1;
    const int tab = part / 2;  // for a tab: its index; for a piece: the tab to its right
    const char* image;
    int height = 31;
    if (isTab) {
      image = tab == chosen ? "tab2.png" : "tab4.png";
      height = tab == chosen ? 34 : 31;
      b->SetCaption(LoadString(kCaptions[tab]));
      b->SetTextColor(tab == chosen ? 0x2171F7 : 0);
    } else if (part == 0) {
      // The two outer pieces have a neighbour on one side only, so each has its own pair of
      // pictures, depending on whether the tab next to it is chosen.
      image = chosen == 0 ? "tab1.png" : "tab8.png";
    } else if (part == 12) {
      image = chosen == 5 ? "tab9.png" : "tab6.png";
    } else if (tab == chosen) {
      // With tab 2 chosen, part 4 has tab = 2 and lies on its left, so it gets this picture; part
      // 6 has tab = 3, lies on its right and gets tab3.png.
      image = "tab7.png";
    } else if (tab - 1 == chosen) {
      image = "tab3.png";
    } else {
      image = "tab5.png";
    }
    // Pieces touching the chosen tab are as tall as it is, 34 instead of 31. This covers the ends
    // too: for part 12 tab is 6, so tab - 1 matches chosen 5.
    if (!isTab && (tab == chosen || tab - 1 == chosen)) height = 34;
    b->SetImageFile(ImagePath(image));
    // Six tabs of 136 and seven pieces of 29 make a bar 1019 wide, starting 7 to the right of x.
    const int width = isTab ? 136 : 29;
    b->setGeometry(left, y, width, height);
    left += width;
  }
}

QTreeWidget* DeviceTree(QWidget* parent, QRect geometry) {
  // One strip holds all the tree's icons side by side, 16 pixels each: icon 7 starts at x = 112.
  QImage strip = LoadResourceImage(143, "BMP");
  auto icon = [&strip](int i) {
    QPixmap pm = QPixmap::fromImage(strip.copy(i * 16, 0, 16, 16));
    // Magenta marks the see-through pixels of the strip, so the mask has to be made from that
    // exact colour.
    pm.setMask(pm.createMaskFromColor(QColor(255, 0, 255)));
    return QIcon(pm);
  };
  auto* tree = new QTreeWidget(parent);
  tree->setGeometry(geometry);
  tree->setHeaderHidden(true);
  tree->setFrameShape(QFrame::NoFrame);
  // Sample names as a site in the chosen language would give them.
  const bool chinese = kavo::SelectedLanguage() == 0;
  auto text = [chinese](const char* english, const char* chineseUtf8) {
    return chinese ? QString::fromUtf8(chineseUtf8) : QString(english);
  };
  // Each item is created with its parent, the tree or another item, which then owns it; the
  // pointers are kept only to set icons and add children.
  auto* root = new QTreeWidgetItem(tree, {text("Device List", "设备列表")});
  root->setIcon(0, icon(0));
  auto* group = new QTreeWidgetItem(root, {text("Lobby", "大厅")});
  group->setIcon(0, icon(1));
  const struct {
    const char *name, *chineseName;
    int image;
  } cams[] = {{"Entrance", "入口", 7},         {"Front desk", "前台", 10}, {"Parking east", "东停车场", 3},
              {"Parking west", "西停车场", 6}, {"Stairs", "楼梯", 11},     {"Roof", "屋顶", 2}};
  for (const auto& c : cams) (new QTreeWidgetItem(group, {text(c.name, c.chineseName)}))->setIcon(0, icon(c.image));
  auto* nvr = new QTreeWidgetItem(root, {text("NVR 192.168.1.20", "录像机 192.168.1.20")});
  nvr->setIcon(0, icon(12));
  // Channels 1 and 2 show icon 3, the last one icon 13, so both appear under the same parent.
  for (int i = 1; i <= 3; ++i)
    (new QTreeWidgetItem(nvr, {text("Channel %1", "通道%1").arg(i)}))->setIcon(0, icon(i == 3 ? 13 : 3));
  // Comes after the items are added, since it expands only those already in the tree.
  tree->expandAll();
  // Makes the second camera, "Front desk", current so that the page also shows how a selected row
  // looks.
  tree->setCurrentItem(group->child(1));
  return tree;
}

// A video area of four windows with a focus frame on the first.
class VideoArea : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0b, 0x0d, 0x10));
    const int w = width() / 2, h = height() / 2;
    for (int i = 0; i < 4; ++i) {
      // i % 2 picks the column and i / 2 the row, so i = 3 starts at (w, h), the lower right cell.
      QRect cell(i % 2 * w, i / 2 * h, w, h);
      QLinearGradient g(cell.topLeft(), cell.bottomRight());
      g.setColorAt(0, QColor(0x1d, 0x27, 0x33));
      g.setColorAt(1, QColor(0x10, 0x14, 0x19));
      // Each cell is filled one pixel short on every side, which leaves a dark line two pixels
      // wide between neighbours.
      p.fillRect(cell.adjusted(1, 1, -1, -1), g);
      p.setPen(skin::kTextDim);
      // The channel counts from 1 and the last minute digit from 0: the first cell reads CH1 and
      // 08:30, the fourth CH4 and 08:33.
      p.drawText(cell.adjusted(8, 6, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                 QString("CH%1  2024-05-17 08:3%2").arg(i + 1).arg(i));
    }
    p.setPen(QPen(skin::kAccent, 2));
    // Drawn after the cells so that it lies on top, and set one pixel in so that the line of width
    // 2 stays inside the first cell.
    p.drawRect(QRect(1, 1, w - 2, h - 2));
  }
};

QWidget* MainWindowPage() {
  // A main window laid out as the main window lays it out (T = 52), on a
  // screen wide enough for the whole tab bar.
  const int W = 1366;
  auto* page = new Backdrop("Maindlgbk.png", nullptr, QRect(0, 0, W, 600));
  // The frame buttons are placed from the right edge in steps of 26, their own width, so they
  // touch; the last one ends 6 pixels before the edge.
  Button(page, 151, {W - 110, 2, 26, 17});
  Button(page, 152, {W - 84, 2, 26, 17});
  Button(page, 368, {W - 58, 2, 26, 17});
  Button(page, 150, {W - 32, 2, 26, 17}, {}, "hot");
  TabBar(page, 235, 17, 0);
  auto* bar = new Backdrop("VideoTablebk.png", page, QRect(10, 51, W - 18, 40));
  const struct {
    unsigned face;
    int x;
  } tools[] = {{294, 50},  {293, 77},  {292, 104}, {295, 131}, {188, 200}, {187, 233}, {175, 266}, {211, 299},
               {176, 332}, {967, 365}, {276, 398}, {240, 431}, {229, 464}, {233, 497}, {280, 530}, {178, 563},
               {208, 596}, {331, 629}, {179, 683}, {180, 708}, {181, 733}, {183, 758}, {184, 783}};
  // Positions are relative to the bar, not to the page, because the bar is the parent.
  for (const auto& t : tools) Button(bar, t.face, {t.x, 10, 22, 22});
  // The separators sit in the gaps between groups: this one between the button ending at 153 and
  // the one starting at 200.
  Button(bar, 343, {175, 10, 7, 22});
  Button(bar, 343, {663, 10, 7, 22});
  auto* list = new Backdrop("DevlistBk.png", page, QRect(10, 91, 219, 440));
  auto* search = new QLineEdit(list);
  // The field covers 1 to 196 and the search button starts at 197, so a change of either width has
  // to be matched in the other.
  search->setGeometry(1, 1, 219 - 24, 22);
  search->setPlaceholderText(LoadString(331));
  Button(list, 172, {219 - 22, 1, 22, 22});
  // The tree starts below the search row and ends at 415, just above the view buttons at 417.
  DeviceTree(list, {1, 24, 217, 440 - 49});
  // The captions the device list and the main window give these buttons.
  Button(list, 155, {1, 440 - 23, 73, 23}, LoadString(320), "normal", 0x2171F7);
  Button(list, 156, {74, 440 - 23, 73, 23}, LoadString(321));
  Button(list, 156, {147, 440 - 23, 73, 23}, LoadString(329));
  Button(page, 161, {10, 544, 219, 23}, LoadString(250));
  Button(page, 162, {10, 567, 219, 23}, LoadString(251), "normal", RGB(255, 0, 0));
  auto* video = new VideoArea(page);
  // Ends at W - 8, the same right edge as the tool bar above it, which starts at 10 and is W - 18
  // wide.
  video->setGeometry(235, 91, W - 243, 500);
  return page;
}

QWidget* ToolbarPage() {
  auto* page = new Backdrop("Pagebk.jpg", nullptr, QRect(0, 0, 920, 300));
  // There are 52 faces, exactly two rows of 26 in each strip; further ones would start a third row
  // at y = 80, below the visible strip.
  const unsigned faces[] = {294, 293, 292, 295, 188, 187, 175, 177, 211, 176,  212,  967, 968, 276, 275, 240, 238, 230,
                            229, 233, 232, 280, 279, 178, 208, 331, 330, 239,  1409, 172, 171, 173, 174, 179, 180, 181,
                            182, 183, 328, 325, 184, 185, 186, 326, 327, 1408, 165,  170, 166, 167, 168, 169};
  const char* const states[] = {"normal", "hot", "pressed"};
  for (int s = 0; s < 3; ++s) {
    auto* strip = new Backdrop("VideoTablebk.png", page, QRect(10, 20 + s * 90, 900, 80));
    Caption(states[s], page, 12, 4 + s * 90);
    int i = 0;
    for (unsigned face : faces) {
      // The buttons take the size of their pictures, so faces of 23 x 23 are not squeezed; an
      // empty size falls back to 22 x 22, which keeps a missing face visible as a button.
      const QSize size = LoadResourceImage(face, "PNG").size();
      // For i = 27 the column is 1 and the row 1, which puts the button at (42, 44).
      Button(strip, face, QRect(QPoint(8 + (i % 26) * 34, 8 + (i / 26) * 36), size.isEmpty() ? QSize(22, 22) : size),
             {}, states[s]);
      ++i;
    }
  }
  return page;
}

QWidget* ButtonsPage() {
  auto* page = new Backdrop("Pagebk.jpg", nullptr, QRect(0, 0, 760, 330));
  const char* const states[] = {"normal", "hot", "pressed", "chosen", "disabled"};
  for (int s = 0; s < 5; ++s) {
    const int y = 30 + s * 40;
    Caption(states[s], page, 10, y + 6, 70);
    // "chosen" is not a state that Button knows. It is shown as a normal button with a coloured
    // caption, and the view button also switches to face 155.
    const bool chosen = QString(states[s]) == "chosen";
    const char* state = chosen ? "normal" : states[s];
    const COLORREF color = chosen ? 0x2171F7 : 0;
    Button(page, 131, {80, y, 62, 23}, "Login", state, color);
    Button(page, 189, {152, y, 57, 28}, "Query", state, color);
    Button(page, 190, {219, y, 100, 28}, "Device Config", state, color);
    Button(page, 329, {329, y, 160, 28}, "Record Strategy", state, color);
    Button(page, chosen ? 155 : 156, {499, y, 73, 23}, "Original", state, color);
    Button(page, 60999, {582, y, 77, 28}, "No face", state, color);  // the plain face of a missing picture
    // The 3 centres the frame button, 17 high, on the 23 high caps of the same row.
    Button(page, 151, {670, y + 3, 26, 17}, {}, state);
    Button(page, 150, {700, y + 3, 26, 17}, {}, state);
  }
  // These headings stand over the columns, so each x repeats the one used for that button in the
  // loop.
  Caption("62x23", page, 80, 8);
  Caption("57x28", page, 152, 8);
  Caption("100x28", page, 219, 8);
  Caption("160x28", page, 329, 8);
  Caption("view", page, 499, 8);
  Caption("missing", page, 582, 8);
  Caption("frame", page, 670, 8);
  Button(page, 161, {80, 240, 219, 23}, "PTZ Control");
  Button(page, 162, {310, 240, 219, 23}, "Alarm Message", "normal", RGB(255, 0, 0));
  Button(page, 161, {80, 280, 219, 23}, "PTZ Control", "hot");
  Button(page, 162, {310, 280, 219, 23}, "Alarm Message", "pressed");
  return page;
}

QWidget* TabsPage() {
  // Six rows of 56, one for each possible chosen tab, plus the margin of 10 at the top.
  auto* page = new Backdrop("Maindlgbk.png", nullptr, QRect(0, 0, 1020, 6 * 56 + 10));
  for (int chosen = 0; chosen < 6; ++chosen) {
    TabBar(page, 0, 10 + chosen * 56, chosen);
    // The strip starts 34 below the top of the tabs, where the chosen tab ends; the others are 31
    // high and stop 3 pixels above it. The page owns the strip, so no pointer is kept.
    new Backdrop("VideoTablebk.png", page, QRect(0, 10 + chosen * 56 + 34, 1020, 12));
  }
  return page;
}

QWidget* ControlsPage() {
  auto* page = new Backdrop("Pagebk.jpg", nullptr, QRect(0, 0, 820, 430));
  const struct {
    DWORD style;
    const char* title;
  } groups[] = {{BS_LEFT, "Network"}, {BS_CENTER, "Storage"}, {BS_RIGHT, "Record plan"}, {BS_FLAT, "Flat frame"}};
  for (int i = 0; i < 4; ++i) {
    auto* g = new CTGroupBox(page, groups[i].style);
    g->setTitle(groups[i].title);
    g->setGeometry(10 + i * 200, 10, 190, 80);
  }
  auto* off = new CTGroupBox(page);
  off->setTitle("Disabled group");
  off->setGeometry(10, 100, 190, 80);
  // Disabled after its title is set, to show the greyed look beside the enabled groups above.
  off->setEnabled(false);
  const struct {
    DWORD style;
    const char* text;
  } statics[] = {{0, "Left label that breaks its words over lines"},
                 {SS_CENTER, "Centred label"},
                 {SS_RIGHT, "Right label"},
                 {SS_CENTERIMAGE, "Centred in height"},
                 {SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS, "A long label cut with an ellipsis at its end"},
                 {SS_PATHELLIPSIS, "/home/operator/Video/Entrance/20240517/clip.avi"}};
  // Three labels to a row: i = 4 comes out at (420, 150). The width of 180 is the same for all, so
  // the long texts have to wrap or be cut according to their style.
  for (int i = 0; i < 6; ++i) {
    auto* s = new CTransparentStatic(page, statics[i].style);
    s->SetTextW(statics[i].text);
    s->setGeometry(220 + (i % 3) * 200, 110 + (i / 3) * 40, 180, 34);
  }
  Caption("Time slider: skin, thumb hidden, no skin", page, 10, 200, 400);
  auto* slider = new CSkinSlider(page);
  slider->setGeometry(10, 220, 380, 24);
  slider->setValue(40);
  auto* hidden = new CSkinSlider(page);
  hidden->setGeometry(10, 250, 380, 24);
  // Same geometry as the slider above, so the two differ in the thumb and not in their size.
  hidden->ShowThumb(FALSE);
  // A plain QSlider in place of the kit's class, for comparison with the two above.
  auto* standard = new QSlider(Qt::Horizontal, page);
  standard->setGeometry(10, 280, 380, 24);
  standard->setValue(60);
  for (int i = 0; i < 4; ++i) {
    auto* label = new CSkinStatic(page);
    // Padded to two digits, the labels read 00:00, 06:00, 12:00 and 18:00.
    label->setText(QString("%1:00").arg(i * 6, 2, 10, QChar('0')));
    label->setGeometry(10 + i * 95, 310, 60, 18);
  }
  // The PTZ panel with its buttons where the panel places them.
  Caption("PTZ panel", page, 560, 200);
  auto* ptz = new Backdrop("Ptzbk.png", page, QRect(560, 220, 225, 300));
  const struct {
    unsigned face;
    int x, y, size;
  } motion[] = {{160, 57, 21, 15},  {158, 20, 56, 15},  {159, 94, 59, 15},  {157, 57, 92, 15},  {166, 140, 20, 22},
                {167, 175, 20, 22}, {170, 140, 55, 22}, {165, 175, 55, 22}, {168, 140, 90, 22}, {169, 175, 90, 22},
                {348, 33, 33, 15},  {350, 84, 35, 15},  {351, 33, 80, 15},  {352, 81, 80, 15},  {353, 50, 49, 31}};
  // Coordinates count from the panel's corner, and the buttons are square: one size serves for
  // width and height.
  for (const auto& m : motion) Button(ptz, m.face, {m.x, m.y, m.size, m.size});
  const struct {
    const char* label;
    int y;
  } rows[] = {{"Call Preset", 178}, {"Advanced", 213}};
  for (const auto& row : rows) {
    auto* label = new CTransparentStatic(ptz, SS_CENTERIMAGE);
    label->SetTextW(row.label);
    // The label is 26 high and starts 2 above the combo box of 23, so its centred text lines up
    // with the middle of the box.
    label->setGeometry(6, row.y - 2, 54, 26);
    auto* combo = new QComboBox(ptz);
    // The row's y also tells the two rows apart here, so moving the preset row means changing this
    // 178 as well.
    combo->addItem(row.y == 178 ? "Preset 1" : "Wiper on");
    combo->setGeometry(60, row.y, 128, 23);
    Button(ptz, 173, {193, row.y, 23, 23});
  }
  return page;
}

QWidget* ReportPage() {
  auto* page = new Backdrop("Pagebk.jpg", nullptr, QRect(0, 0, 820, 300));
  auto* list = new CReportCtrl(page);
  list->setGeometry(10, 10, 800, 280);
  // Columns are separated by semicolons, each with its title and width first. The widths add up to
  // 800, the width of the list. The cell indexes used below follow this order, from 0 for the
  // address to 7 for the MAC.
  list->DefineColumns("IP Address,110;Subnet Mask,110;Gateway,110;DNS1,90;DNS2,90;Type,70,1;Serial,110;MAC,110");
  list->ShowGridLines(TRUE);
  list->SetCheckMode(1);
  // Allowed before StartEdit is called at the end of the function.
  list->AllowCellEdit(TRUE);
  for (int i = 0; i < 9; ++i) {
    list->AddRow(i, QString("192.168.1.%1").arg(64 + i));
    list->SetCellText(i, 1, "255.255.255.0");
    list->SetCellText(i, 2, "192.168.1.1");
    list->SetCellText(i, 3, "8.8.8.8");
    list->SetCellText(i, 4, "8.8.4.4");
    // Rows 0, 3 and 6 become NVR, the others IPC.
    list->SetCellText(i, 5, i % 3 ? "IPC" : "NVR");
    list->SetCellText(i, 6, QString("SN20240517%1").arg(i, 3, 10, QChar('0')));
    // Two hexadecimal digits with a leading zero, so row 4 ends in 04.
    list->SetCellText(i, 7, QString("00:1A:2B:3C:4D:%1").arg(i, 2, 16, QChar('0')));
    // Ticks rows 1 and 5, so the picture has both ticked and unticked rows.
    if (i % 4 == 1) list->CheckRow(i, TRUE);
  }
  // An index of -1 leaves that direction open: here the colour goes to the whole of row 2, in the
  // next call to the whole Type column.
  list->SetCellTextColor(2, -1, RGB(0xe5, 0x48, 0x4d));  // an alarm row in red
  list->SetCellTextColor(-1, 5, RGB(0x34, 0xc2, 0x7a));
  // Starts editing the serial number of the fifth row, so the page also shows a cell in its
  // editing state. The row has to exist by now, so this follows the loop.
  list->StartEdit(4, 6);
  return page;
}

}  // namespace

// All the pages exist at once when this returns, and the caller must delete each or give it a
// parent. The names serve as tab titles and as the file names of the screenshots, so they have to
// stay distinct and valid in a path.
std::vector<Page> BuildPages() {
  return {{"main", MainWindowPage()}, {"toolbar", ToolbarPage()},   {"buttons", ButtonsPage()},
          {"tabs", TabsPage()},       {"controls", ControlsPage()}, {"report", ReportPage()}};
}

}  // namespace gallery
