/*
 * Reads and writes the serial keyboard's settings line, splits it into numeric settings, and cuts
 * the keyboard's bytes into queued commands with an XML text each. It also maps a COM port number
 * to a device path, with the settings store taking precedence over the default name.
 */
#include "ptz/KeyboardParams.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/AppUtils.h"
#include "core/CRegistry.h"
#include "core/Log.h"
#include "core/SafeFile.h"
#include "sys/RegistryStore.h"

namespace ptz {

namespace {
// Yields at least one field and keeps empty ones: "a,,b" gives three, and an empty string gives
// one. The field count in ParseKeyboardParams relies on this.
std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out(1);
  for (char ch : s) {
    if (ch == c) out.emplace_back();
    else out.back() += ch;
  }
  return out;
}
// Without '=' the value is empty, which atoi then turns into 0.
std::string Value(const std::string& field) {
  size_t eq = field.find('=');
  return eq == std::string::npos ? std::string() : field.substr(eq + 1);
}
}  // namespace

bool ParseKeyboardParams(const std::string& line, KeyboardSettings& out) {
  std::vector<std::string> fields = Split(line, ',');
  if (fields.size() != 7) {
    WriteLog(6, "SetKeyboardParams fail for strParams error %s:%d!", line.c_str(), static_cast<int>(fields.size()));
    return false;
  }
  // Filled apart from `out`, which is assigned only at the end. Field names are not compared, so
  // the order in the line alone decides the meaning.
  KeyboardSettings s;
  s.nSwitch = std::atoi(Value(fields[0]).c_str());
  s.nPort = std::atoi(Value(fields[1]).c_str());
  s.nBaudRate = std::atoi(Value(fields[2]).c_str());
  s.nDataBits = std::atoi(Value(fields[3]).c_str());
  const std::string stop = Value(fields[4]);
  // The line holds tenths of a stop bit: "15" becomes 1 and "20" becomes 2; anything else, "10"
  // included, becomes 0.
  s.nStopBits = stop == "15" ? 1 : stop == "20" ? 2 : 0;
  const std::string parity = Value(fields[5]);
  s.nParity = parity == "ODD" ? 1 : parity == "EVEN" ? 2 : parity == "MARK" ? 3 : parity == "SPACE" ? 4 : 0;
  s.flow = Value(fields[6]);
  out = s;
  return true;
}

std::string KeyboardParamsPath() { return GetAppPath() + "KeyboardParams.txt"; }

bool ReadParamsFile(const std::string& path, std::string& line) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char buf[kParamsMaxBytes];
  in.read(buf, sizeof buf);
  // A file shorter than the buffer puts the stream in a failed state, so the byte count, not the
  // stream, tells whether enough was read.
  const size_t n = static_cast<size_t>(in.gcount());
  if (n < kParamsMinBytes) return false;
  line.assign(buf, n);
  return true;
}

bool WriteParamsFile(const std::string& path, const std::string& line) { return kavo::WriteFileAtomically(path, line); }

std::string KbCommandText(const uint8_t* bytes, size_t n) {
  std::string text = "<xml>\n<cmd>trans</cmd>\n<data>";
  // Two hex digits and the closing zero.
  char hex[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text + "</data>\n</xml>";
}

std::vector<KbCommand> PackKeyboardData(const uint8_t* bytes, size_t n) {
  std::vector<KbCommand> out;
  size_t pos = 0;
  // The odd-sized chunk goes first: 20 bytes give chunks of 4 and 16, 32 bytes give 16 and 16.
  // With n = 0 the loop does not run and the result is empty.
  size_t chunk = n % 16 == 0 ? 16 : n % 16;
  while (pos < n) {
    KbCommand c;
    c.nLen = static_cast<int>(chunk);
    for (size_t i = 0; i < chunk; ++i) c.data[i] = bytes[pos + i];
    c.text = KbCommandText(bytes + pos, chunk);
    out.push_back(std::move(c));
    pos += chunk;
    chunk = 16;
  }
  return out;
}

std::string KeyboardPortKey() { return std::string(HKEY_LOCAL_MACHINE) + "\\Kavo\\Keyboard"; }

std::string ComDevicePath(int port) {
  // An empty value counts as not set. Without an override, port 1 becomes /dev/ttyS0.
  if (auto v = kavo::RegistryStore::ReadValue(KeyboardPortKey(), "COM" + std::to_string(port)); v && !v->empty())
    return *v;
  return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace ptz
