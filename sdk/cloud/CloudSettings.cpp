/*
 * Keeps one process-wide copy of the cloud settings behind a mutex and fills it from the registry
 * when it is first asked for. Loading builds a complete new set from the defaults and then swaps
 * it in through SetCloudSettings. The host functions apply the fallback to the login server's
 * address on each call, so the stored hosts stay empty.
 */
#include "sdk/cloud/CloudSettings.h"

#include <cstdlib>
#include <mutex>

#include "core/CRegistry.h"
#include "sdk/cloud/CloudAccount.h"

const char kCloudSettingsKey[] = "HKEY_LOCAL_MACHINE\\Software\\Kavo\\Cloud";
const char kDefaultCloudSalt[] = "marvix_portal_keyyy_datum";

namespace {
std::mutex g_mutex;
CloudSettings g_settings;
bool g_loaded = false;  // the registry is read on first use

// Values are read as the program and kavoctl write them, through the one
// registry wrapper: a text ends at its stored terminator.
bool ReadSetting(const char* name, std::string& value) {
  CRegistry reg(HKEY_LOCAL_MACHINE);
  const std::string prefix = std::string(HKEY_LOCAL_MACHINE) + "\\";
  // The root's name and backslash are cut off by length, so kCloudSettingsKey must begin with
  // exactly that text.
  const std::string subKey = std::string(kCloudSettingsKey).substr(prefix.size());
  const bool ok = reg.OpenReadOnly(HKEY_LOCAL_MACHINE, subKey.c_str()) && reg.ReadString(name, value);
  reg.Close();
  return ok;
}

void ReadText(const char* name, std::string& value) {
  std::string v;
  if (ReadSetting(name, v)) value = v;
}

void ReadPort(const char* name, int& value) {
  std::string v;
  if (!ReadSetting(name, v) || v.empty()) return;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  // The whole text must be a number from 1 to 65535: "8080" is taken, while "80x", "0" and "65536"
  // leave the default.
  if (*end == '\0' && n > 0 && n < 65536) value = static_cast<int>(n);
}

std::string OrAccountPlatform(const std::string& host) { return host.empty() ? std::string(g_szLoginSvrAddr) : host; }
}  // namespace

CloudSettings GetCloudSettings() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loaded) return g_settings;
  }
  // Called with the mutex released, because SetCloudSettings locks it again and std::mutex is not
  // recursive.
  LoadCloudSettings();
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_settings;
}

void SetCloudSettings(const CloudSettings& settings) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings = settings;
  g_loaded = true;
}

// A reload replaces every field: timeoutMs, which is not read from the registry, returns to its
// default.
void LoadCloudSettings() {
  CloudSettings s;
  ReadText("Salt", s.salt);
  ReadPort("Port", s.port);
  ReadText("ReportHost", s.reportHost);
  ReadPort("ReportPort", s.reportPort);
  ReadText("WebHost", s.webHost);
  ReadPort("WebPort", s.webPort);
  ReadText("AlarmHost", s.alarmHost);
  ReadPort("AlarmPort", s.alarmPort);
  ReadText("DeviceDomain", s.deviceDomain);
  SetCloudSettings(s);
}

std::string CloudReportHost() { return OrAccountPlatform(GetCloudSettings().reportHost); }
std::string CloudAlarmHost() { return OrAccountPlatform(GetCloudSettings().alarmHost); }
std::string CloudWebHost() { return OrAccountPlatform(GetCloudSettings().webHost); }
std::string CloudDeviceDomain() { return OrAccountPlatform(GetCloudSettings().deviceDomain); }
