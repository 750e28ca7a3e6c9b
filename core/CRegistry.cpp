/*
 * Reads, writes and deletes string values under one key of RegistryStore. The open key is just its
 * path text in m_strOpenKey, so opening means checking that the key exists and storing the path,
 * and closing means clearing it. Value operations fail with ERROR_INVALID_HANDLE until an open has
 * succeeded, and they leave their outcome in the last-error, type and size fields.
 */
#include "core/CRegistry.h"

#include <cstring>

#include "sys/RegistryStore.h"

using kavo::RegistryStore;

CRegistry::CRegistry(HKEY) {}

CRegistry::~CRegistry() { Close(); }

BOOL CRegistry::OpenKey(HKEY root, const char* subKey) {
  std::string path = std::string(root) + "\\" + (subKey ? subKey : "");
  // Opening never creates a key, as on the original system.
  if (!RegistryStore::KeyExists(path)) return FALSE;
  // Assigned only after the check, so a failed open leaves an earlier key in place.
  m_strOpenKey = path;
  return TRUE;
}

BOOL CRegistry::Open(HKEY root, const char* subKey) {
  if (OpenKey(root, subKey)) return TRUE;
  m_lLastError = ERROR_FILE_NOT_FOUND;
  m_dwLastType = 0;
  m_dwLastSize = 0;
  return FALSE;
}

BOOL CRegistry::OpenReadOnly(HKEY root, const char* subKey) {
  m_strKeyPath = subKey ? subKey : "";
  m_lLastError = OpenKey(root, subKey) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  m_dwLastType = 0;
  m_dwLastSize = 0;
  return m_lLastError == ERROR_SUCCESS;
}

BOOL CRegistry::ReadString(const char* name, std::string& out) {
  if (!IsOpen()) {
    m_lLastError = ERROR_INVALID_HANDLE;
    m_dwLastType = 0;
    m_dwLastSize = 0;
    return FALSE;
  }
  auto value = RegistryStore::ReadValue(m_strOpenKey, name ? name : "");
  if (!value) {
    m_lLastError = ERROR_FILE_NOT_FOUND;
    m_dwLastType = 0;
    m_dwLastSize = 0;
    return FALSE;
  }
  m_dwLastType = REG_SZ;
  m_dwLastSize = static_cast<DWORD>(value->size());
  // The limit counts the terminator: 199 characters plus the zero make 200 bytes and pass, 200
  // characters do not. The size is already recorded here, so the caller can learn it, and out
  // stays unchanged.
  if (value->size() > kReadLimit) {
    m_lLastError = ERROR_MORE_DATA;  // the buffer could not hold it
    return FALSE;
  }
  m_lLastError = ERROR_SUCCESS;
  // Without a zero byte, find returns npos and substr takes the whole value.
  size_t end = value->find('\0');
  out = value->substr(0, end);
  return TRUE;
}

BOOL CRegistry::WriteString(const char* name, const char* text) {
  m_dwLastType = REG_SZ;
  if (!IsOpen()) {
    m_lLastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  std::string bytes(text ? text : "");
  bytes.push_back('\0');  // stored with its terminator, as REG_SZ is
  if (!RegistryStore::WriteValue(m_strOpenKey, name ? name : "", bytes)) {
    m_dwLastSize = 0;
    m_lLastError = ERROR_WRITE_FAULT;
    return FALSE;
  }
  // Includes the terminator: writing "abc" reports 4.
  m_dwLastSize = static_cast<DWORD>(bytes.size());
  m_lLastError = ERROR_SUCCESS;
  return TRUE;
}

BOOL CRegistry::DeleteValue(const char* name) {
  m_dwLastType = 0;
  m_dwLastSize = 0;
  if (!IsOpen()) {
    m_lLastError = ERROR_INVALID_HANDLE;
    return FALSE;
  }
  m_lLastError = RegistryStore::DeleteValue(m_strOpenKey, name ? name : "") ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  return m_lLastError == ERROR_SUCCESS;
}

void CRegistry::Close() { m_strOpenKey.clear(); }
