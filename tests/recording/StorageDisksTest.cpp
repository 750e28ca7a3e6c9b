// The disk each storage path was last recorded on, on disks the test
// mounts: a path that was a disk of its own is missing while its mount
// point lies on its parent's disk, across a restart of the program too; a
// plain folder counts as there while it exists.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "recording/StorageDisks.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(StorageDisks, AMountPointWhoseDiskIsGoneIsMissingUntilADiskIsMountedAgain) {
  std::string why;
  const std::string disk = kavo::test::MountSmallVolume("storage-disk", 1 << 20, &why);
  if (disk.empty()) GTEST_SKIP() << "no disk can be mounted here: " << why;
  std::string plain = kavo::test::MakeTempDir("storage-plain");
  plain.pop_back();
  const std::string file = kavo::test::HomeDir() + "StorageDisks.txt";
  std::filesystem::remove(file);
  {
    CStorageDisks disks(file);
    EXPECT_TRUE(disks.Present(disk));
    EXPECT_TRUE(disks.Present(plain));
    EXPECT_FALSE(disks.Present(plain + "/not-there"));
    ASSERT_EQ(umount2(disk.c_str(), MNT_DETACH), 0);
    EXPECT_FALSE(disks.Present(disk)) << "the empty mount point is not the disk";
    EXPECT_FALSE(disks.Present(disk + "/")) << "typed with its '/'";
  }
  CStorageDisks restarted(file);
  EXPECT_FALSE(restarted.Present(disk)) << "the next start knows it too";
  EXPECT_TRUE(restarted.Present(plain));
  ASSERT_FALSE(kavo::test::MountSmallVolume("storage-disk", 1 << 20, &why).empty()) << why;
  EXPECT_TRUE(restarted.Present(disk)) << "a disk mounted there again";
  umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
