#pragma once
// The device maintenance page's command bodies and reply readers, as plain
// functions. Bodies are exact texts (their blanks matter to the devices);
// replies are a device's bytes, read through the peer XML gate.
#include <ctime>
#include <string>
#include <vector>

namespace maint {

// Device commands of the page (type SYSTEM_CONTROL_MESSAGE, flag 0).
enum : long {
  CMD_CONFIG_RESTORE = 1002,
  CMD_SET_TIME = 1005,
  CMD_REBOOT = 1007,
  CMD_SYSTEM_UPGRADE = 1009,
  CMD_GET_SYSTEM_INFO = 1012,
  CMD_GET_STORAGE_INFO = 1014,
  CMD_STORAGE_DEVICE_FORMAT = 1017,
  CMD_STORAGE_DEVICE_UNMOUNT = 1018,
};
constexpr char kMsgType[] = "SYSTEM_CONTROL_MESSAGE";
constexpr char kRemoteConfigPath[] = "/mnt/nand/config.xml";

// The storages of a device: SD card 1, SD card 2, the USB disk.
constexpr int kStorageCount = 3;
const char* StorageName(int index);  // "sd1", "sd2", "usb"

// <REQUEST_PARAM  Time="yyyymmdd hh:mm:ss"  TimeZone="n" />
std::string SetTimeBody(const std::tm& local, long timeZone);
// <REQUEST_PARAM DevName = "sd1" />
std::string StorageBody(int index);

// 720 plus the standard (non-summer) offset of the local zone in minutes
// east of UTC: UTC+8 gives 1200, UTC 720, UTC-5 420, UTC+5:30 1050.
long TimeZoneValue();

// A version reply: RESPONSE_PARAM@FileSystemVersion or SystemInfo@SoftwareVersion.
enum class VersionReply { Unparsable, OtherRoot, Version };
VersionReply ParseVersionReply(const std::string& text, std::string* version);
// A version of the HaldenConfig family begins with "V4" or "v4".
bool IsHaldenVersion(const std::string& version);

// One child of a storage reply; a missing attribute is empty.
struct StorageInfo {
  std::string devName, mounted, total, used, free, percent;
};
// False when the text has no root element; the children of a root
// RESPONSE_PARAM in order, at most kStorageCount.
bool ParseStorageReply(const std::string& text, std::vector<StorageInfo>* storages);

}  // namespace maint
