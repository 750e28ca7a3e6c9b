/*
 * Reads and builds gzip files whose content opens with a version line. The reader unpacks the
 * whole stream through a fixed buffer but keeps only the first 256 bytes, and takes the version
 * only after the stream has proved complete. The writer produces the same form for the reader to
 * take back.
 */
#include "tools/nvrsim/Firmware.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kMaxUnpacked = 256u * 1024 * 1024;
constexpr size_t kMaxVersion = 63;
constexpr char kVersionKey[] = "VERSION=";

}  // namespace

bool ReadFirmwareVersion(const std::string& gzipBytes, std::string& version) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipBytes.data()));
  z.avail_in = static_cast<uInt>(gzipBytes.size());
  std::string head;
  size_t total = 0;
  int rc = Z_OK;
  char out[64 * 1024];
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof out - z.avail_out;
    total += got;
    if (head.size() < 256) head.append(out, std::min(got, 256 - head.size()));
    // Stops a stream that unpacks past the limit, and one whose input has run out without further
    // output.
    if (total > kMaxUnpacked || (rc == Z_OK && got == 0 && z.avail_in == 0)) rc = Z_DATA_ERROR;
  }
  // Bytes left behind the gzip trailer also fail the file.
  bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole || head.compare(0, sizeof kVersionKey - 1, kVersionKey) != 0) return false;
  size_t end = head.find_first_of("\r\n");
  if (end == std::string::npos) end = head.size();
  // sizeof counts the closing zero, hence the minus one: in "VERSION=2.1\n" the end is 11, and 3
  // characters from position 8 give "2.1".
  std::string v = head.substr(sizeof kVersionKey - 1, end - (sizeof kVersionKey - 1));
  if (v.empty() || v.size() > kMaxVersion) return false;
  for (char c : v)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
  version = v;
  return true;
}

std::string MakeFirmware(const std::string& version, const std::string& body) {
  std::string plain = std::string(kVersionKey) + version + "\n" + body;
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst case, so a single Z_FINISH call can complete the stream.
  std::string out(deflateBound(&z, plain.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
