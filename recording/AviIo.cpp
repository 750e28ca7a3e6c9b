#include "recording/AviIo.h"

#include <sys/stat.h>

#include "sys/TextCodec.h"

namespace avi {

// Each function converts its GBK path to UTF-8 right at the C library call, so callers keep GBK
// paths throughout.
FILE* OpenFile(const std::string& gbkPath, const char* mode) {
  return std::fopen(kavo::GbkToUtf8(gbkPath).c_str(), mode);
}

bool RemoveFile(const std::string& gbkPath) { return std::remove(kavo::GbkToUtf8(gbkPath).c_str()) == 0; }

// A directory counts as existing too, since stat succeeds on it.
bool FileExists(const std::string& gbkPath) {
  struct stat st {};
  return ::stat(kavo::GbkToUtf8(gbkPath).c_str(), &st) == 0;
}

}  // namespace avi
