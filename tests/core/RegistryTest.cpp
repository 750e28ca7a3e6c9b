/*
 * Checks the registry wrapper against the store behind it. CRegistry opens a key, then reads,
 * writes or deletes values through it and keeps the last error, type and size for the caller.
 * Where a test needs a key that is not there by default, it goes to RegistryStore directly,
 * because opening never creates one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/CRegistry.h"
#include "sys/RegistryStore.h"

namespace {

// A standard key, present without any setup. The uninstall key below has to be created first.
const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kavo";

TEST(Registry, StandardRunKeyExistsAndValuesRoundTrip) {
  CRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kRun));
  ASSERT_TRUE(reg.WriteString("Kavo", "/opt/kavo/Kavo.exe"));
  EXPECT_EQ(reg.GetLastType(), REG_SZ);
  // 18 characters plus the terminator, which is stored with the text.
  EXPECT_EQ(reg.GetLastSize(), 19u);
  reg.Close();
  reg.Close();  // a second close does nothing

  CRegistry reader(HKEY_LOCAL_MACHINE);
  // The path differs in case from the one written, so key names must ignore case as value names
  // do.
  ASSERT_TRUE(reader.OpenReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\Windows\\CurrentVersion\\RUN"));
  std::string value;
  ASSERT_TRUE(reader.ReadString("KAVO", value));  // names ignore case
  EXPECT_EQ(value, "/opt/kavo/Kavo.exe");
  ASSERT_TRUE(reader.DeleteValue("Kavo"));
  EXPECT_FALSE(reader.ReadString("Kavo", value));
  EXPECT_EQ(reader.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(value, "/opt/kavo/Kavo.exe") << "a failed read leaves the text alone";
}

TEST(Registry, OpeningAMissingKeyFailsAndCreatesNothing) {
  CRegistry reg(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenReadOnly(HKEY_LOCAL_MACHINE, kUninstall));
  EXPECT_EQ(reg.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(reg.Open(HKEY_LOCAL_MACHINE, kUninstall));
  EXPECT_FALSE(kavo::RegistryStore::KeyExists(std::string("HKEY_LOCAL_MACHINE\\") + kUninstall));
  // Both opens failed, so there is no key to write to and the error becomes an invalid handle.
  EXPECT_FALSE(reg.WriteString("Language", "English"));
  EXPECT_EQ(reg.GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Registry, ReadLimitIs200Bytes) {
  const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kUninstall;
  kavo::RegistryStore::CreateKey(key);
  // Exactly 200 bytes fill the limit and are read whole even without a terminator; 201 bytes fail
  // with "more data" and are not cut short.
  kavo::RegistryStore::WriteValue(key, "Exact", std::string(200, 'e'));  // no terminator
  kavo::RegistryStore::WriteValue(key, "Long", std::string(201, 'l'));
  CRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenReadOnly(HKEY_LOCAL_MACHINE, kUninstall));
  std::string value;
  ASSERT_TRUE(reg.ReadString("Exact", value));
  EXPECT_EQ(value, std::string(200, 'e'));
  EXPECT_FALSE(reg.ReadString("Long", value));
  EXPECT_EQ(reg.GetLastError(), ERROR_MORE_DATA);
}

TEST(Registry, EmptyTextStoresTheTerminatorOnly) {
  CRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kRun));
  ASSERT_TRUE(reg.WriteString("Empty", ""));
  EXPECT_EQ(reg.GetLastSize(), 1u);
  std::string value = "x";
  ASSERT_TRUE(reg.ReadString("Empty", value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(reg.GetLastSize(), 1u);
}

// A store that cannot be written says so: the write is not reported done.
TEST(Registry, AWriteThatCannotReachTheFileFails) {
  const std::string file = kavo::RegistryStore::FilePath();
  std::filesystem::remove(file);
  // A folder at the file's path makes saving fail whatever rights the user running the tests has.
  std::filesystem::create_directories(file);  // a folder where the file should be
  CRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kRun));  // a standard key: it exists without the file
  EXPECT_FALSE(reg.WriteString("Kavo", "/opt/kavo/Kavo.exe"));
  EXPECT_EQ(reg.GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_FALSE(kavo::RegistryStore::CreateKey(std::string("HKEY_LOCAL_MACHINE\\") + kUninstall));
  std::filesystem::remove_all(file);
  // The same open key works again once the folder is gone, so a failed write does not spoil it.
  EXPECT_TRUE(reg.WriteString("Kavo", "/opt/kavo/Kavo.exe"));
}

}  // namespace
