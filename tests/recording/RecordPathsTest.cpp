// The record folder tree: device folders from untrusted names, the folders
// of each start type, and folder creation that never makes a storage root.
#include <gtest/gtest.h>

#include <filesystem>

#include "recording/RecordPaths.h"
#include "tests/recording/RecordTestSupport.h"

namespace fs = std::filesystem;
using kavo::test::TempTree;

namespace {

DevInfo Dev(const char* name, const char* id, int type) {
  DevInfo d = MakeZeroDevInfo();
  std::snprintf(d.DevName, sizeof d.DevName, "%s", name);
  std::snprintf(d.DevId, sizeof d.DevId, "%s", id);
  d.DevType = type;
  return d;
}

TEST(RecordTree, DeviceFolderIsOneSafeComponent) {
  struct Case {
    const char* name;
    const char* id;
    int type;
    const char* want;
  } cases[] = {
      {"Door", "NVR01", DEV_TYPE_NVR, "NVR01-Door"},
      {"Door", "NVR01", DEV_TYPE_IPC, "Door"},
      {"Door", "NVR01", DEV_TYPE_DVS, "Door"},
      {"../../etc", "x", DEV_TYPE_IPC, "______etc"},
      {"a/b", "../x", DEV_TYPE_NVR, "___x-a_b"},
      {"cam?1|2", "", DEV_TYPE_IPC, "cam_1_2"},
      {"C:*\"<>", "", DEV_TYPE_IPC, "C_____"},
      {"", "", DEV_TYPE_IPC, "_"},
      {"..", "", DEV_TYPE_IPC, "__"},
      {"\xc3\xc5\xbf\xda", "", DEV_TYPE_IPC, "\xc3\xc5\xbf\xda"},  // GBK text stays whole
      {"\x81\x7c", "", DEV_TYPE_IPC, "\x81\x7c"},                  // a trail byte that looks like '|'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordDeviceFolder(Dev(c.name, c.id, c.type), DevInfoList{}), c.want) << c.name;
    EXPECT_EQ(SanitisePathComponent(RecordDeviceFolder(c.name, c.id, c.type)), c.want) << "stable: " << c.name;
  }
}

// Devices that share a name record apart: the first listed keeps the
// folder of its name, the next ones get their id before it; a copy of a
// record (a strategy's member) finds the folder of the device it stands for.
TEST(RecordTree, DevicesOfOneNameHaveFoldersOfTheirOwn) {
  const DevInfoList listed = {Dev("Door", "cam-1", DEV_TYPE_IPC), Dev("Door", "cam-2", DEV_TYPE_IPC),
                              Dev("Door", "NVR01", DEV_TYPE_NVR), Dev("Gate", "cam-3", DEV_TYPE_IPC),
                              Dev("Door", "cam-4", DEV_TYPE_DVS)};
  struct Case {
    DevInfo dev;
    const char* want;
  } cases[] = {
      {Dev("Door", "cam-1", DEV_TYPE_IPC), "Door"},
      {Dev("Door", "cam-2", DEV_TYPE_IPC), "cam-2-Door"},
      {Dev("Door", "NVR01", DEV_TYPE_NVR), "NVR01-Door"},
      {Dev("Gate", "cam-3", DEV_TYPE_IPC), "Gate"},
      {Dev("Door", "cam-4", DEV_TYPE_DVS), "cam-4-Door"},
      {Dev("Door", "", DEV_TYPE_IPC), "Door"},           // no id: the name's device
      {Dev("Door", "gone", DEV_TYPE_IPC), "gone-Door"},  // not listed: the name is taken
      {Dev("Hall", "cam-9", DEV_TYPE_IPC), "Hall"},      // not listed, name free
  };
  for (const Case& c : cases) EXPECT_EQ(RecordDeviceFolder(c.dev, listed), c.want) << c.dev.DevId;
  // Once the first goes, the next one of the name takes its folder.
  const DevInfoList rest(std::next(listed.begin()), listed.end());
  EXPECT_EQ(RecordDeviceFolder(Dev("Door", "cam-2", DEV_TYPE_IPC), rest), "Door");
}

TEST(RecordTree, DayFoldersHaveNoLeadingZeros) {
  EXPECT_STREQ(RecordTypeFolder(0), "Schedule");
  EXPECT_STREQ(RecordTypeFolder(1), "Motion");
  EXPECT_STREQ(RecordTypeFolder(2), "IO");
  EXPECT_EQ(RecordTypeFolder(3), nullptr);
  EXPECT_EQ(RecordTypeFolder(-1), nullptr);
  EXPECT_EQ(RecordDayFolder("/srv/rec", "NVR01-Door", "Schedule", 2024, 3, 7),
            "/srv/rec/Record/NVR01-Door/Local/Schedule/2024/3/7");
  EXPECT_EQ(RecordDayFolder("/srv/rec//", "Door", "IO", 2024, 12, 31), "/srv/rec/Record/Door/Local/IO/2024/12/31");
  EXPECT_EQ(RecordDayFolder("/", "Door", "Motion", 2025, 1, 1), "/Record/Door/Local/Motion/2025/1/1");
}

// Every reader of the tree (start-up repair, the search, the served records)
// joins the same way, whether the path was written with a '/' or not.
TEST(RecordTree, FoldersBelowAStoragePathHaveOneSeparator) {
  const struct {
    const char* storage;
    const char* record;
  } cases[] = {{"/srv/rec", "/srv/rec/Record"}, {"/srv/rec/", "/srv/rec/Record"}, {"/", "/Record"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RecordTreeRoot(c.storage), c.record) << c.storage;
    EXPECT_EQ(StorageSubfolder(c.storage, "Record"), c.record) << c.storage;
  }
}

TEST(RecordTree, CreateMultiLevelDir) {
  TempTree t;
  const std::string deep = t.root + "/a/b/c";
  EXPECT_TRUE(CreateMultiLevelDir((deep + "/").c_str()));
  EXPECT_TRUE(IsPathExist(deep.c_str()));
  EXPECT_TRUE(CreateMultiLevelDir(deep.c_str()));  // an existing folder
  EXPECT_FALSE(CreateMultiLevelDir("/"));
  EXPECT_FALSE(CreateMultiLevelDir(""));
  EXPECT_FALSE(CreateMultiLevelDir(nullptr));
  EXPECT_FALSE(CreateMultiLevelDir("relative/x"));
  // A file in the way fails and creates nothing under it.
  std::FILE* f = std::fopen((t.root + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(CreateMultiLevelDir((t.root + "/file/x").c_str()));
  EXPECT_FALSE(IsPathExist((t.root + "/file").c_str()));
}

TEST(RecordTree, ARecordFolderNeverCreatesItsStorageRoot) {
  TempTree t;
  const std::string unmounted = t.root + "/disk2";
  const std::string day = RecordDayFolder(unmounted, "Door", "Schedule", 2024, 3, 7);
  EXPECT_FALSE(CreateRecordFolder(unmounted, day));
  EXPECT_FALSE(fs::exists(unmounted));
  fs::create_directory(unmounted);
  EXPECT_TRUE(CreateRecordFolder(unmounted + "/", day));
  EXPECT_TRUE(IsPathExist(day.c_str()));
  // Only below the root: never the root itself or a folder elsewhere.
  EXPECT_FALSE(CreateRecordFolder(unmounted, unmounted));
  EXPECT_FALSE(CreateRecordFolder(unmounted, t.root + "/disk22/Record"));
}

}  // namespace

namespace {

TEST(RecordTree, GbkNamesAreUtf8OnDisk) {
  TempTree t;
  const std::string day = RecordDayFolder(t.root,
                                          RecordDeviceFolder(Dev("\xc3\xc5\xbf\xda", "", DEV_TYPE_IPC), DevInfoList{}),
                                          "Schedule", 2024, 3, 7);
  ASSERT_TRUE(CreateRecordFolder(t.root, day));
  EXPECT_TRUE(fs::is_directory(fs::u8path(t.root + "/Record/\xe9\x97\xa8\xe5\x8f\xa3/Local/Schedule/2024/3/7")));
  EXPECT_TRUE(IsPathExist(day.c_str()));
}

}  // namespace
