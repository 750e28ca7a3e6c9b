#pragma once
// The recorder's firmware files: gzip-compressed, the first line of the
// content "VERSION=<software version>".
#include <string>

// The version a firmware file installs; false when the bytes are not a
// whole gzip stream, unpack beyond the size limit, or carry no version line.
bool ReadFirmwareVersion(const std::string& gzipBytes, std::string& version);
// A firmware file for tests and demos: the version line and a body.
std::string MakeFirmware(const std::string& version, const std::string& body);
