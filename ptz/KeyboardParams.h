#pragma once
// The serial PTZ keyboard's settings line (KeyboardParams.txt) and the
// packing of the bytes it sends into "trans" command texts.
#include <cstdint>
#include <string>
#include <vector>

namespace ptz {

// "Switch=%d,COMPort=%d,BandRate=%d,DataBits=%d,StopBits=%d,Verify=%s,FlowControl=%s"
struct KeyboardSettings {
  int nSwitch = 0;
  int nPort = 0;
  int nBaudRate = 0;
  int nDataBits = 0;
  int nStopBits = 0;  // 0 one, 1 one and a half, 2 two
  int nParity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::string flow;   // "NONE", "HARDWARE" or "SOFTWARE"
};

constexpr size_t kParamsMinBytes = 50;
constexpr size_t kParamsMaxBytes = 127;

// Exactly seven ','-fields, values after '=' by position; false (and `out`
// unchanged) otherwise.
bool ParseKeyboardParams(const std::string& line, KeyboardSettings& out);

std::string KeyboardParamsPath();
// The first 127 bytes of the file; false when it is missing or shorter than
// 50 bytes.
bool ReadParamsFile(const std::string& path, std::string& line);
// Writes the line (no line end) to a temporary file and renames it over.
bool WriteParamsFile(const std::string& path, const std::string& line);

// One queued keyboard command: up to 16 bytes and its text.
struct KbCommand {
  int nLen = 0;
  uint8_t data[16] = {};
  std::string text;
};
std::string KbCommandText(const uint8_t* bytes, size_t n);
// The first chunk holds n mod 16 bytes (16 for a multiple of 16), each
// further chunk the next 16.
std::vector<KbCommand> PackKeyboardData(const uint8_t* bytes, size_t n);

// The settings-store key of the COM port overrides: "Kavo\\Keyboard" under
// the machine hive, where the program keeps its values (and where
// `kavoctl reg set Kavo\\Keyboard COM<n> PATH` writes).
std::string KeyboardPortKey();
// The device of COM port n: that key's value "COM<n>" when set, else
// /dev/ttyS<n-1>.
std::string ComDevicePath(int port);

}  // namespace ptz
