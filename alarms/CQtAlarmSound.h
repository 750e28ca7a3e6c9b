#pragma once
// Alarm sounds through Qt Multimedia: one looped sound effect, replaced by
// every PlayLoop.
#include <QSoundEffect>

#include <memory>
#include <string>

#include "alarms/IAlarmSound.h"

class CQtAlarmSound : public IAlarmSound {
 public:
  void PlayLoop(const std::string& path) override;
  void StopAll() override;
  // What plays now (for the tests of the real channel).
  const QSoundEffect* Effect() const { return m_effect.get(); }

 private:
  std::unique_ptr<QSoundEffect> m_effect;
  std::string m_path;
};
