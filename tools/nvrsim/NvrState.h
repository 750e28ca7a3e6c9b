#pragma once
// What the simulated recorder holds: the settings every configuration page
// reads and writes, its disks, accounts and identity. The answer texts are
// built here byte for byte, and request texts are checked and applied here,
// all as plain functions of the state.
#include <string>
#include <vector>

struct NvrAccount {
  std::string username, password, status = "1", loginStat = "1", email;
  std::string localAuthority = "111111111", remoteAuthority = "1111111111";
};

struct NvrDisk {
  std::string devName;
  int used = 0, total = 0, status = 0, mounted = 1, devIndex = 0, verifyMark = 0;
};

struct NvrState {
  int channels = 4;
  std::string onlineMap;  // '1'/'0' per channel

  // General page
  std::string language = "0", transparency = "0", devId = "1", resolution = "1024*768", guideEnable = "1";

  // Row 0 is the administrator, row 1 the second built-in account.
  std::vector<NvrAccount> accounts;

  // Time page; the clock is the host's UTC clock moved by clockOffset seconds.
  int ntpEnable = 0, timezone = 13, format = 0;
  long long clockOffset = 0;
  int dstEnable = 0;
  std::string dstOffset = "60", dstStart = "03:05:07:02:00", dstEnd = "10:05:07:03:00";

  // Ethernet page
  std::string dhcp = "0", ipAddress = "127.0.0.1", netmask = "255.0.0.0", gateway = "127.0.0.1",
              macAddress = "02:00:00:00:00:01", dns1 = "127.0.0.53", dns2 = "", cloudLogin = "1",
              cloudId = "NVR7300001";

  std::vector<std::string> schedules;  // 336 characters per channel

  std::vector<NvrDisk> disks;
  int storagePolicy = 0;

  // Timed reboot: Day 1-7 Monday to Sunday, 8 every day, 0 none.
  int rebootEnable = 0, rebootDay = 0, rebootHour = 3, rebootMinute = 0;

  std::string productModel = "NV-7304", serialNumber = "7304A0000001", softwareVersion = "V4.1.0",
              hardwareVersion = "H1.2", releaseTime = "2026-06-01";
  int alarmIn = 4, alarmOut = 1;

  // The recorder's configuration file: the last one imported, or built anew
  // from the state after every accepted change.
  std::string configFile;
};

constexpr int kScheduleLength = 7 * 48;
constexpr int kMaxAccounts = 16;

// The factory state of a recorder with that many channels and that
// administrator password.
NvrState DefaultNvrState(int channels, const std::string& adminUser, const std::string& adminPassword);

// The configuration file a state exports.
std::string BuildConfigFile(const NvrState& state);
// Takes an imported file: its known sections are applied and the file is
// kept as the one the recorder exports. False (state unchanged) for a file
// that is not a configuration file or holds a section the recorder refuses.
bool ApplyConfigFile(NvrState& s, const std::string& bytes);

// Answer texts.
std::string GeneralText(const NvrState& s);
std::string UserText(const NvrState& s);
std::string TimeText(const NvrState& s, long long nowUtc);
std::string LanText(const NvrState& s);
std::string RecordText(const NvrState& s);
std::string SystemInfoText(const NvrState& s);
std::string MaintainText(const NvrState& s);
std::string StorageText(const NvrState& s);
std::string StoragePolicyText(const NvrState& s);

// The answer text of a get or system-information command; false for a
// command this recorder does not serve.
bool AnswerText(const NvrState& s, int command, long long nowUtc, std::string& text);

// Applies a set or control request; false (state unchanged) when the text
// does not parse or holds a value the recorder refuses.
bool ApplyRequest(NvrState& s, int command, const std::string& text, long long nowUtc);

// The account that may log in with that name, or nullptr.
const NvrAccount* FindLoginAccount(const NvrState& s, const std::string& user);
