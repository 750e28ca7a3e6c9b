#include "core/Records.h"

#include <cstring>

DevInfo MakeZeroDevInfo() {
  DevInfo info;
  std::memset(static_cast<void*>(&info), 0, sizeof info);
  return info;
}

RecSchemeInfo::RecSchemeInfo()
    : SchemeName{},
      StoragePath1{},
      StoragePath2{},
      StoragePath3{},
      SaveDate(0),
      StorageScheme(0),
      // Zero so that a file lacking one of these elements reads as off/none
      // instead of an undefined value.
      OnOff(0),
      PreRecTime(0),
      RecFileTime(0),
      RecAudio(0),
      RecStreamType(0),
      StartType(0),
      DetRecTime(0),
      ReccordType(0) {}

RecSchemeInfo::~RecSchemeInfo() = default;
