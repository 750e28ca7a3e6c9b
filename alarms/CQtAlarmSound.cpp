/*
 * Plays one alarm sound at a time in an endless loop. The first PlayLoop makes the effect, later
 * calls reuse it, and the source is loaded again only when the path changes.
 */
#include "alarms/CQtAlarmSound.h"

#include <QCoreApplication>
#include <QUrl>

// The pointer is null if the application object has already ended the effect; deleting null does
// nothing.
CQtAlarmSound::~CQtAlarmSound() { delete m_effect.data(); }

void CQtAlarmSound::PlayLoop(const std::string& path) {
  if (!m_effect) {
    m_effect = new QSoundEffect(QCoreApplication::instance());
    m_path.clear();  // a new effect has no source yet
  }
  if (path != m_path) {
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    m_path = path;
  }
  m_effect->setLoopCount(QSoundEffect::Infinite);
  m_effect->play();
}

void CQtAlarmSound::StopAll() {
  if (m_effect) m_effect->stop();
}

namespace {
IAlarmSound* g_installed = nullptr;
}

IAlarmSound& AlarmSound() {
  static CQtAlarmSound program;
  return g_installed ? *g_installed : program;
}

void SetAlarmSound(IAlarmSound* sound) { g_installed = sound; }
