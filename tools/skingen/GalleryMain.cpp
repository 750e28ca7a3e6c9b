// kavo_ui_gallery: every control of the kit in every state, on the skin.
//   kavo_ui_gallery                    shows the pages in a window
//   kavo_ui_gallery --screenshots DIR  writes one PNG per page into DIR
// Add --chinese for the built-in Chinese texts (English otherwise).
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTabWidget>

#include <cstdio>
#include <cstring>

#include "GalleryPages.h"
#include "core/AppUtils.h"
#include "sys/MsgTarget.h"
#include "sys/StringTable.h"
#include "ui/CCountDownDlg.h"
#include "ui/CDlgModifyName.h"
#include "ui/CGdiManger.h"
#include "ui/CInputPasswordDlg.h"
#include "ui/CResMsgDlg.h"
#include "ui/SkinTheme.h"
#include "ui/WinStyles.h"

namespace {

// Showing the widget and letting pending events run gives layout and painting a chance to finish
// before the grab. The widget stays shown and still belongs to the caller.
QImage Shot(QWidget* w) {
  w->show();
  PumpMessages(30);
  return w->grab().toImage();
}

// The boxes of the kit side by side on one picture.
QImage DialogsShot() {
  CResMsgDlg info, confirm;
  // Text 850 doubles as the language test: if it reads "OK" the English sample is used, otherwise
  // the Chinese one.
  info.ShowMessage(LoadString(850) == "OK" ? "The device is offline, please check the network!"
                                           : QString::fromUtf8("设备不在线，请检查网络！"),
                   2, 0);
  confirm.ShowMessage(LoadString(319), 9, 0);
  CCountDownDlg countDown;
  countDown.SetSeconds(10);
  CMsgTarget::SetManualTimers(true);
  // This has to be queued before DoModal, which blocks until the box ends: the call waits in the
  // event queue and runs once the box's own loop is turning.
  QMetaObject::invokeMethod(
      &countDown, [&countDown] { countDown.done(kavo::ui::IDCANCEL); }, Qt::QueuedConnection);
  countDown.DoModal();  // lays it out with its text; ended at once
  char name[64] = "Entrance camera";
  CDlgModifyName rename(name, sizeof name);
  char user[256] = "", password[256] = "";
  CInputPasswordDlg credentials("192.168.1.64 (ONVIF)", user, sizeof user, password, sizeof password);
  credentials.UserEdit()->setText("admin");
  credentials.PasswordEdit()->setText("secret");
  const QImage shots[] = {Shot(&info), Shot(&confirm), Shot(&countDown), Shot(&rename), Shot(&credentials)};
  // Starts with the left margin and adds 10 after each shot, so shots 200 and 300 wide would need
  // 530.
  int width = 10, height = 0;
  for (const QImage& s : shots) {
    width += s.width() + 10;
    height = std::max(height, s.height());
  }
  QImage sheet(width, height + 20, QImage::Format_ARGB32);
  sheet.fill(kavo::ui::skin::kBackground);
  QPainter p(&sheet);
  int x = 10;
  for (const QImage& s : shots) {
    p.drawImage(x, 10, s);
    p.setPen(kavo::ui::skin::kLineLight);
    // The frame lies just outside the shot: for one 100 wide at x = 10 the lines fall on 9 and
    // 110, around pixels 10 to 109.
    p.drawRect(QRect(x - 1, 9, s.width() + 1, s.height() + 1));
    x += s.width() + 10;
  }
  return sheet;
}

// The login pictures and the splash, as their windows stretch them.
QImage PicturesShot() {
  const char* const names[] = {"Login_ch.jpg", "Login_en.jpg", "Login_rus.jpg", "LoginOut.jpg", "Splash.png"};
  QImage sheet(3 * 370 + 10, 2 * 230 + 10, QImage::Format_ARGB32);
  sheet.fill(kavo::ui::skin::kBackground);
  QPainter p(&sheet);
  CGdiManger gdi;
  for (int i = 0; i < 5; ++i) {
    // Three pictures to a row: i = 4 is column 1, row 1, with its corner at (380, 240).
    const QRect r(10 + (i % 3) * 370, 10 + (i / 3) * 230, 360, 220);
    gdi.DrawImageFile(GetProgramPath() + "Images/" + names[i], r, &p);
  }
  return sheet;
}

// A failed write is reported and counted but does not stop the run; one or more failures make the
// exit status 1.
int Screenshots(const QString& dir) {
  QDir().mkpath(dir);
  int failures = 0;
  auto save = [&](const QString& name, const QImage& image) {
    if (!image.save(dir + "/" + name + ".png")) {
      std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(name));
      ++failures;
    }
  };
  for (const gallery::Page& page : gallery::BuildPages()) {
    save(page.name, Shot(page.widget));
    // The pages are built without a parent, so each is deleted here, along with its child
    // controls.
    delete page.widget;
  }
  save("dialogs", DialogsShot());
  save("pictures", PicturesShot());
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  QString screenshots;
  bool chinese = false;
  for (int i = 1; i < argc; ++i) {
    // Without a directory after it, --screenshots is ignored and the window opens.
    if (!std::strcmp(argv[i], "--screenshots") && i + 1 < argc) screenshots = QString::fromLocal8Bit(argv[++i]);
    else if (!std::strcmp(argv[i], "--chinese")) chinese = true;
  }
  // Qt picks its platform while QApplication is constructed, so this must come first. The 0 keeps
  // a value the user has already set.
  if (!screenshots.isEmpty()) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  kavo::ui::ApplySkin();
  // Must precede BuildPages, because the pages load their captions while they are being built.
  kavo::SelectLanguage(chinese ? 0 : 1);
  if (!screenshots.isEmpty()) return Screenshots(screenshots);

  QTabWidget window;
  window.setWindowTitle("Kavo control gallery");
  for (const gallery::Page& page : gallery::BuildPages()) {
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of the page, and the tab widget of the scroll area.
    scroll->setWidget(page.widget);
    window.addTab(scroll, page.name);
  }
  window.resize(1100, 700);
  window.show();
  return app.exec();
}
