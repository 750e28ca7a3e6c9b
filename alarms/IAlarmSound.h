#pragma once
// The one sound channel of the alarms: the latest PlayLoop replaces what
// plays, StopAll silences everything.
#include <string>

class IAlarmSound {
 public:
  virtual ~IAlarmSound() = default;
  virtual void PlayLoop(const std::string& path) = 0;
  virtual void StopAll() = 0;
};

// The program's channel (Qt Multimedia; silent where no audio device exists).
IAlarmSound& AlarmSound();
// Installs another channel (not owned); nullptr restores the program's.
void SetAlarmSound(IAlarmSound* sound);
