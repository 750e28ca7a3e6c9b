#pragma once
// The record folder tree that strategy recordings lie in, and that the
// storage cleaner, the record search page and the relay record search walk:
//
//   <storage path>/Record/<device folder>/Local/<type folder>/<year>/<month>/<day>/
//
// numbers in decimal without leading zeros. The device folder is the
// device name, or for an NVR channel its device id, '-' and its name. The
// name can come from the cloud, so it is made one harmless path component
// (SanitisePathComponent) by every writer and reader of the tree alike.
// Texts here are the program's GBK; they become UTF-8 only at the file
// system (RecordFsPath).
#include <filesystem>
#include <string>

#include "core/Records.h"

// One path component of a GBK text: '/', '\\', ':', '*', '?', '"', '<',
// '>', '|', control characters and ".." become '_' (none of them can be in
// a folder name the tree ever had), double-byte characters stay whole, an
// empty or all-dots text becomes "_".
std::string SanitisePathComponent(const std::string& gbk);

// The device folder (already sanitised) of a device's fields: its name, an
// NVR channel's id and name.
std::string RecordDeviceFolder(const char* devName, const char* devId, int devType);
// The device folder of a record (the listed one or a copy) among the listed
// devices: devices that share a name have folders of their own, the first
// of them in list order the folder of its name, the next ones a folder
// named with their id and name, as an NVR channel's. Callers hold g_csDevInfo.
std::string RecordDeviceFolder(const DevInfo& dev, const DevInfoList& devices);

// "Schedule", "Motion" or "IO" for the start types 0, 1 and 2; null otherwise.
const char* RecordTypeFolder(int startType);

// A storage path as the operator typed it, without trailing separators
// ("/" stays "/"), so that the tree below it has single separators.
std::string RecordStorageRoot(const std::string& storagePath);

// A folder named `name` right below a storage path, with one separator
// between them whether or not the path ends in '/' (the program writes
// storage paths without one; an operator may type one).
std::string StorageSubfolder(const std::string& storagePath, const std::string& name);

// <storage>/Record: the top of the record folder tree.
std::string RecordTreeRoot(const std::string& storagePath);

// <storage>/Record/<device folder>/Local/<type folder>, no trailing '/'.
std::string RecordTypeRoot(const std::string& storagePath, const std::string& deviceFolder, const char* typeFolder);

// The day folder, without a trailing '/'.
std::string RecordDayFolder(const std::string& storagePath, const std::string& deviceFolder, const char* typeFolder,
                            int year, int month, int day);

// The file-system path of a GBK path.
std::filesystem::path RecordFsPath(const std::string& gbk);

// TRUE when the path exists and is a folder.
bool IsPathExist(const char* path);

// Creates the folder and every missing parent; true when it exists
// afterwards. A path shorter than 2 characters fails; one trailing '/' is
// ignored.
bool CreateMultiLevelDir(const char* path);

// Creates a folder below a storage path, never the storage path itself: a
// storage disk that is not mounted leaves its mount point empty or missing,
// and a tree made there would fill the disk that holds it. False when the
// storage path is not an existing folder or the folder is not below it.
bool CreateRecordFolder(const std::string& storagePath, const std::string& folder);
