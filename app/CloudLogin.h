#pragma once
// The cloud branch of the login box: the account logs in at the cloud
// platform, whose reply carries the account's devices. They replace the
// local device list for the run (all become platform peer-to-peer devices
// of the group "Default"), the recording strategies are read again against
// them and the user gets every right. A refused or unreadable reply leaves
// the local list untouched, so a later local login still finds it.
#include <list>
#include <string>

#include "core/Records.h"
#include "core/SecretMemory.h"
#include "sdk/cloud/CloudDevRecords.h"

struct CloudLoginReply {
  bool hasRoot = false;  // the reply was XML with a root element
  int err = 0;           // 0 accepted
  DevInfoList devices;
};

// The device records of a login reply (texts GBK). vendorNumber non-empty
// stores the devices' passwords as MD5 digests; domain completes
// DevDomainName ("<DevId>.<domain>").
CloudLoginReply ParseCloudLoginReply(const std::string& text, const std::string& vendorNumber,
                                     const std::string& domain);

// What the login box does once the platform answered.
struct CloudLoginOutcome {
  enum Kind {
    Failed,    // string 1443; `code` is the exchange's code (0: the reply was no XML)
    Refused,   // the platform refused the account: string 226
    Accepted,  // devices and strategies replaced, rights granted
  } kind = Failed;
  int code = 0;
};

// A login as the box starts it: g_szLoginSvrAddr, g_szCloudUser and
// g_szCloudPassword are set for the run, and what the exchange sends is
// kept here, so the exchange reads no global while the box goes on.
struct CloudLoginRequest {
  std::string account, address;
  int port = 0;
  kavo::SecretString digest;  // the password digest sent (it stands for the password)
};
CloudLoginRequest BeginCloudLogin(const std::string& account, const std::string& password, const std::string& address);

// What the platform answered: the exchange's code and the reply's bytes.
// The reply lists the account's devices with their passwords: every copy is
// wiped as it goes.
struct CloudLoginAnswer {
  CloudLoginAnswer() = default;
  CloudLoginAnswer(const CloudLoginAnswer&) = default;
  CloudLoginAnswer(CloudLoginAnswer&&) = default;
  CloudLoginAnswer& operator=(const CloudLoginAnswer&) = default;
  CloudLoginAnswer& operator=(CloudLoginAnswer&&) = default;
  ~CloudLoginAnswer() { kavo::WipeString(reply); }
  int code = 0;
  std::string reply;
};
// The exchange alone, on a worker thread: the platform may be slow or
// silent, and the program's stop ends it at once.
CloudLoginAnswer ExchangeCloudLogin(const CloudLoginRequest& request);

// The answer's effects, on the user-interface thread: the usage count is
// sent once the platform answered, and on acceptance the device list, the
// strategies, the current user and the rights change. The caller saves the
// login history.
CloudLoginOutcome FinishCloudLogin(const CloudLoginRequest& request, const CloudLoginAnswer& answer);

// The digest the cloud login sends: a 32-character text as it stands
// (already a digest), anything shorter as its MD5.
kavo::SecretString CloudPasswordDigest(const std::string& password);
