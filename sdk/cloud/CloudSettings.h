#pragma once
// Settings of the cloud platform client. Every host defaults to the account
// platform the operator logged in to, so one address reaches the whole
// platform; a site may name its report and web hosts, the device domain,
// the port and the scrambler salt separately in the registry key
// kCloudSettingsKey ("Salt", "Port", "ReportHost", "ReportPort", "WebHost",
// "WebPort", "AlarmHost", "AlarmPort", "DeviceDomain").
#include <string>

extern const char kCloudSettingsKey[];
extern const char kDefaultCloudSalt[];  // the salt the platform ships with

struct CloudSettings {
  std::string salt = kDefaultCloudSalt;
  int port = 80;           // account platform
  std::string reportHost;  // empty: the account platform
  int reportPort = 80;
  std::string webHost;  // empty: the account platform
  int webPort = 80;
  std::string alarmHost;  // the UDP alarm server; empty: the account platform
  int alarmPort = 6060;
  std::string deviceDomain;  // empty: the account platform
  int timeoutMs = 8000;      // connect, and each silence while a reply arrives
};

// A copy of the current settings (any thread); the registry is read the
// first time.
CloudSettings GetCloudSettings();
void SetCloudSettings(const CloudSettings& settings);
// Reads the registry key over the defaults; values that are absent or not
// numbers keep their defaults.
void LoadCloudSettings();

// The hosts in use, after the defaults above are applied.
std::string CloudReportHost();
std::string CloudWebHost();
std::string CloudAlarmHost();
std::string CloudDeviceDomain();
