#pragma once
// The audio broadcast's devices and codec, and their file
// Config/BroadcastInfo.xml. Devices are kept by (DevId, DevName), never by
// reference into the device list, so a deleted device cannot dangle; the
// broadcast resolves them when it starts.
#include <list>
#include <string>

struct BroadcastDev {
  std::string DevId;
  std::string DevName;
};

struct BroadcastSettings {
  std::list<BroadcastDev> lstDev;  // in tree order
  int nAudioCodec = 0;             // 0 G.711, 1 AAC
};

// The broadcast page fills it; the toolbar's broadcast button reads it (UI thread).
BroadcastSettings& Broadcast();

std::string BroadcastFilePath();
// The exact 2048-byte default file (text then zero bytes).
std::string DefaultBroadcastFile();

// Reads the file into settings (devices that name no record of the device
// list, or an NVR's own record, are dropped; a root without `audio` keeps
// the codec). A missing or unreadable file is replaced by the default and
// read from there, so the page shows what the file says. 0, or -1 when the
// default had to be written.
int LoadBroadcastInfo(BroadcastSettings& settings);
// Replaces the file's devices and codec; false when it could not be written.
bool SaveBroadcastInfo(const BroadcastSettings& settings);
