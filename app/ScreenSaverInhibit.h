#pragma once
// Keeps the screen saver off while the program runs. The inhibition belongs
// to this process and ends with it on every way out.
#include <cstdint>

class ScreenSaverInhibit {
 public:
  ScreenSaverInhibit();
  ~ScreenSaverInhibit();

 private:
  uint32_t m_cookie = 0;
};
