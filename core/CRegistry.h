#pragma once
// One open registry key, for the few machine-wide values the program keeps
// (interface language, start with the session, vendor switch). Results
// follow the system's codes: TRUE exactly when the code is ERROR_SUCCESS.
#include <string>

#include "sys/WinTypes.h"

using HKEY = const char*;
#define HKEY_LOCAL_MACHINE ("HKEY_LOCAL_MACHINE")
#define HKEY_CURRENT_USER ("HKEY_CURRENT_USER")

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr DWORD REG_SZ = 1;

class CRegistry {
 public:
  // Longest value ReadString accepts, in bytes.
  static constexpr DWORD kReadLimit = 200;

  explicit CRegistry(HKEY root);
  ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  BOOL Open(HKEY root, const char* subKey);
  BOOL OpenReadOnly(HKEY root, const char* subKey);
  BOOL ReadString(const char* name, std::string& out);
  BOOL WriteString(const char* name, const char* text);
  BOOL DeleteValue(const char* name);
  void Close();

  LONG GetLastError() const { return m_lLastError; }
  DWORD GetLastType() const { return m_dwLastType; }
  DWORD GetLastSize() const { return m_dwLastSize; }
  bool IsOpen() const { return !m_strOpenKey.empty(); }

 private:
  BOOL OpenKey(HKEY root, const char* subKey);

  LONG m_lLastError = ERROR_SUCCESS;
  DWORD m_dwLastType = 0;
  DWORD m_dwLastSize = 0;
  std::string m_strOpenKey;  // full path of the opened key; empty while only the root is held
  std::string m_strKeyPath;  // the subkey remembered by OpenReadOnly
};
