#pragma once
// The cloud platform's device-information reply turned into the steps of a
// cloud add, without touching the device list: the add (and the modify,
// which must not lose the old device when no new one can be built) first
// builds, then commits.
#include <string>
#include <vector>

#include "core/Records.h"

// What the page supplies: the whole id text (id, a dot and the host), the
// id alone, the login typed and the group.
struct CloudAddInput {
  std::string idText;
  std::string devId;
  std::string user;
  std::string password;
  std::string group;
};

// One step of the reply, in document order.
struct CloudReplyStep {
  enum Kind { kDevice, kError, kDuplicate } kind = kDevice;
  int err = 0;                   // kError: the platform's result (0: the reply was no XML)
  std::vector<DevInfo> records;  // kDevice: the device record, then its channels
};

// The platform's code for a wrong device user or password.
constexpr int kCloudErrBadLogin = -8378952;

// Each `ls` with an address gives a device step; a non-zero `err` an error
// step that ends the walk; a serial already listed (or met earlier in the
// reply) a duplicate step that ends it. Records of `replacedDevId` (the
// device being modified) are not counted as duplicates.
std::vector<CloudReplyStep> ParseCloudDevReply(const std::string& xml, const CloudAddInput& input,
                                               const std::string& replacedDevId = {});

// The peer-to-peer stream that keeps a login to the device open.
std::string CloudLoginStreamUrl(const DevInfo& dev);
// The id text with the default domain when it names no host.
std::string WithDefaultDomain(const std::string& idText, const std::string& domain);
