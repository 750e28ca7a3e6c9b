#include "alarms/CQtAlarmSound.h"

#include <QUrl>

void CQtAlarmSound::PlayLoop(const std::string& path) {
  if (!m_effect) m_effect = std::make_unique<QSoundEffect>();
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
