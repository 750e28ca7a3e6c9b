#pragma once
// Downloads of the device's own recordings: the local names files get, the
// progress a device reports and its text in the list. Names and sizes come
// from the device and are untrusted.
#include <cstdint>
#include <string>

namespace recdownload {

// The local file name of a device path: the text after its last '/'.
// Empty (the row is refused) when the path does not begin with '/', or
// the name is empty, "." or "..", holds '\\' or a control character, or is
// longer than a file name may be.
std::string RemoteFileName(const std::string& remotePath);

// folder + RemoteFileName, or empty when refused; the result stays in the
// folder (which ends with '/').
std::string RemoteFileLocalPath(const std::string& folder, const std::string& remotePath);

// "<record root>/<DevId>_<DevName>/Remotion/", the names one path component
// (the record root stands for the default "<drive>/Record" folder).
std::string ByTimeFolder(const std::string& recordRoot, const std::string& devId, const std::string& devName);
// "YYYYMMDD_hhmmss-hhmmss.mp4" of a range within one day.
std::string ByTimeFileName(int year, int month, int day, int h1, int m1, int s1, int h2, int m2, int s2);

// <RESPONSE_PARAM start="n" filesize="m" />: bytes received and total, 64
// bits, missing or malformed values count 0. False without a root element.
bool ParseDownloadProgress(const std::string& text, int64_t* received, int64_t* total);

// "Downloading... (42%)..." when the total is known, else "Downloading..."
// alone; the percentage is kept within 0 to 100.
std::string ProgressText(const std::string& downloading, int64_t received, int64_t total);

}  // namespace recdownload
