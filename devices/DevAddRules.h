#pragma once
// The checks and the records of the device Add button: local devices of
// every type, relay servers and ONVIF cameras. Checks return the string to
// show (0: passed); builders return the records to connect and append.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Records.h"
#include "devices/DevPageModel.h"

int CheckLocalAdd(const DevForm& form);
// A DVS gives five stream records, every other local type one.
std::vector<DevInfo> BuildLocalRecords(const DevForm& form, const char* vendorNumber);

// A relay server already listed with the same address and port, or the same name.
bool VssNodeExists(const std::string& name, const std::string& address, int port);
_VSS_NODE_INFO BuildVssNode(const DevForm& form, intptr_t loginHandle);
// The address as a dotted IPv4 text, resolving a name; empty when it cannot.
std::string ResolveIpv4(const std::string& address);

int CheckOnvifAdd(const DevForm& form);
DevInfo BuildOnvifRecord(const DevForm& form, size_t recordCount);

// The fields an ONVIF camera record gets from its name, address and login.
DevInfo OnvifCameraRecord(const std::string& name, const std::string& address, const std::string& group,
                          const std::string& login, const std::string& password, size_t recordCount);

// Writes the form's fields into a record: name, group, address, login,
// ports, PTZ address, access mode, protocol and type (index 5 is an NVR of
// the maker's protocol).
void ApplyDevForm(DevInfo& dev, const DevForm& form, const char* vendorNumber);
// The stored form of a typed password: its digest when the vendor number is set.
std::string StoredPassword(const std::string& typed, const char* vendorNumber);
// "cif" for the sub stream (index 0), else empty.
const char* StreamResolution(int streamIndex);
int PortValue(const std::string& text);
bool HasHash(const std::string& text);
bool IsDevNameExist(const char* name);
// The names that devices of different ids share (a list loaded from a file
// or a platform, written before names were checked), each with how many
// devices bear it; recorders' channels are left out. Such devices are told
// apart by their ids, but an operator tells them apart by name.
std::vector<std::pair<std::string, int>> SharedDeviceNames(const DevInfoList& devices);
bool IsDevAddrExist(const char* address);
