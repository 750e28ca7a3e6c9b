#pragma once
// Alarm sounds through Qt Multimedia: one looped sound effect, replaced by
// every PlayLoop.
//
// The effect belongs to the application object and ends with it. The
// multimedia library keeps process-wide objects (its sample cache, its
// sound server link) that are made with the first effect, so after the
// program's own channel, and are destroyed before it at exit: an effect
// still alive then would release its sound into a freed cache.
#include <QPointer>
#include <QSoundEffect>

#include <string>

#include "alarms/IAlarmSound.h"

class CQtAlarmSound : public IAlarmSound {
 public:
  CQtAlarmSound() = default;
  ~CQtAlarmSound() override;
  CQtAlarmSound(const CQtAlarmSound&) = delete;
  CQtAlarmSound& operator=(const CQtAlarmSound&) = delete;

  void PlayLoop(const std::string& path) override;
  void StopAll() override;
  // What plays now (for the tests of the real channel).
  const QSoundEffect* Effect() const { return m_effect.data(); }

 private:
  QPointer<QSoundEffect> m_effect;  // null again once the application has ended
  std::string m_path;
};
