#pragma once
// The device-list replies of the account platform (account login and device
// information): the root element's children in document order, each `ls`
// one device with the values in force when it was read. Texts stay as the
// platform sent them (UTF-8); numbers are read as atoi does.
#include <string>
#include <vector>

#include "core/SecretMemory.h"

// The `network` part of a device's embedded registration text.
struct CloudRegInfo {
  bool present = false;
  std::string ip;
  int web = 0, ptz = 0, video = 0;
};

struct CloudDevItem {
  CloudDevItem() = default;
  CloudDevItem(const CloudDevItem&) = default;
  CloudDevItem(CloudDevItem&&) = default;
  CloudDevItem& operator=(const CloudDevItem&) = default;
  CloudDevItem& operator=(CloudDevItem&&) = default;
  ~CloudDevItem() { kavo::WipeString(loginPass); }  // read, it leaves no copy behind

  std::string devId, devSn, devName, devIp, loginUser, loginPass, channelState;
  int devType = 0, webPort = 0, ptzPort = 0, videoPort = 0, online = 0, channelCount = 0;
  // The root `ip` and `relaysvrlist`, and the peer-to-peer server (the root
  // one or this device's own), as they stood when the device was read.
  std::string replyIp, p2pServer, relayList;
  // The reply's own peer-to-peer server (the alarm-server notifications use it).
  std::string rootP2pServer;
  CloudRegInfo regInfo;
};

struct CloudReply {
  bool hasRoot = false;  // false: not XML, or no root element
  bool hasErr = false;
  int err = 0;  // the first `err`; the walk stops after a non-zero one
  std::string msg;
  bool hasRet = false;
  int ret = 0;  // the rename replies' result
  std::vector<CloudDevItem> devices;
};

CloudReply ParseCloudReply(const std::string& text);
