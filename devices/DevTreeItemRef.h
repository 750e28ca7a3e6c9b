#pragma once
// What a tree item stands for: the kind of record and a pointer to it. The
// kind is stored with the pointer, so no reader can take a platform item or
// a group for a device record.
#include <cstdint>

#include "core/Records.h"
#include "live/VssDevInfo.h"

struct DevTreeItemRef {
  enum Kind : int32_t { kNone = 0, kDevGroup, kDevice, kVssDevice, kRecScheme, kUserGroup, kUser, kRole };

  Kind kind = kNone;
  void* ptr = nullptr;

  DevTreeItemRef() = default;
  explicit DevTreeItemRef(DevGroupInfo* p) : kind(p ? kDevGroup : kNone), ptr(p) {}
  explicit DevTreeItemRef(DevInfo* p) : kind(p ? kDevice : kNone), ptr(p) {}
  explicit DevTreeItemRef(_VSS_DEV_INFO* p) : kind(p ? kVssDevice : kNone), ptr(p) {}
  explicit DevTreeItemRef(RecSchemeInfo* p) : kind(p ? kRecScheme : kNone), ptr(p) {}
  explicit DevTreeItemRef(UserGroupInfo* p) : kind(p ? kUserGroup : kNone), ptr(p) {}
  explicit DevTreeItemRef(UserInfo* p) : kind(p ? kUser : kNone), ptr(p) {}
  explicit DevTreeItemRef(RoleInfo* p) : kind(p ? kRole : kNone), ptr(p) {}

  bool IsNone() const { return kind == kNone || !ptr; }
  DevInfo* Device() const { return As<DevInfo>(kDevice); }
  DevGroupInfo* Group() const { return As<DevGroupInfo>(kDevGroup); }
  _VSS_DEV_INFO* VssDevice() const { return As<_VSS_DEV_INFO>(kVssDevice); }
  RecSchemeInfo* RecScheme() const { return As<RecSchemeInfo>(kRecScheme); }
  UserGroupInfo* UserGroup() const { return As<UserGroupInfo>(kUserGroup); }
  UserInfo* User() const { return As<UserInfo>(kUser); }
  RoleInfo* Role() const { return As<RoleInfo>(kRole); }

 private:
  template <typename T>
  T* As(Kind k) const {
    return kind == k ? static_cast<T*>(ptr) : nullptr;
  }
};
