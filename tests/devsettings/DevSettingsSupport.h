#pragma once
// Helpers of the device settings tests: fresh global lists, records and
// found-device blocks made in one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Records.h"
#include "tests/devctl/FindraBlock.h"

namespace devsettings_test {

// Empties the device, group, relay-server and strategy lists and the vendor
// number; adds the group "Default" (type 1) unless told otherwise.
void ResetLists(bool defaultGroup = true);
void AddGroup(const char* name, int type = 0);
DevInfo MakeDev(const char* name, const char* devId, const char* ip, int type = DEV_TYPE_IPC);
DevInfo& AddDev(const char* name, const char* devId, const char* ip, int type = DEV_TYPE_IPC);
using devctl_test::MakeBlock;
std::vector<std::string> DevNames();
const DevInfo* FindDev(const char* name);

// Clears the list and the globals again when a test ends.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLists(); }
  void TearDown() override { ResetLists(false); }
};

}  // namespace devsettings_test
