// The program's own alarm sound channel, as the alarm list plays it, in a
// process that then ends the way the program does: the application object
// goes first, then the process's static objects. A station with no sound
// device must still end cleanly.
#include <QApplication>
#include <QElapsedTimer>
#include <QSoundEffect>
#include <QThread>

#include <cstdio>
#include <string>

#include "alarms/CQtAlarmSound.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SOUND.wav\n", argv[0]);
    return 2;
  }
  {
    QApplication app(argc, argv);
    AlarmSound().PlayLoop(argv[1]);
    // Let the load finish, as at a station where the alarm has sounded a while.
    const auto* effect = dynamic_cast<CQtAlarmSound&>(AlarmSound()).Effect();
    QElapsedTimer waited;
    waited.start();
    while (effect && effect->status() == QSoundEffect::Loading && waited.elapsed() < 60000) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    std::printf("status %d\n", effect ? static_cast<int>(effect->status()) : -1);
    std::fflush(stdout);
  }
  return 0;
}
