// kavo_skingen OUTDIR: draws every picture of the program's skin into OUTDIR
// (the program folder's Images/) and writes OUTDIR/skin.txt listing them.
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include "SkinCanvas.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kavo_skingen OUTDIR\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // fonts without a display
  QGuiApplication app(argc, argv);
  skingen::SkinWriter out(QString::fromLocal8Bit(argv[1]));
  skingen::WriteBackgrounds(out);
  skingen::WriteLoginPictures(out);
  skingen::WriteTabFaces(out);
  skingen::WriteButtonFaces(out);
  skingen::WriteTreeIcons(out);
  skingen::WriteMapIcons(out);
  skingen::WriteSliderSkin(out);
  skingen::WriteCursors(out);
  if (!out.Ok()) return 1;
  QFile list(QString::fromLocal8Bit(argv[1]) + "/skin.txt");
  if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  QTextStream text(&list);
  for (const QString& name : out.Written()) text << name << '\n';
  return 0;
}
