#include "TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace kavo {
namespace {

// One conversion; strict fails on the first invalid sequence, lenient
// replaces each invalid byte with '?'.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool strict) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  result.reserve(in.size() * 2 + 4);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[1024];
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    result.append(buf, dst - buf);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (strict) {
      ok = false;
      break;
    }
    result.push_back('?');  // EILSEQ or EINVAL: skip one byte
    ++src;
    --srcLeft;
  }
  iconv_close(cd);
  if (ok) out.swap(result);
  return ok;
}

}  // namespace

bool GbkToUtf8(std::string_view gbk, std::string& out) { return Convert("UTF-8", "CP936", gbk, out, true); }
bool Utf8ToGbk(std::string_view utf8, std::string& out) { return Convert("CP936", "UTF-8", utf8, out, true); }

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  Convert("UTF-8", "CP936", gbk, out, false);
  return out;
}

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  Convert("CP936", "UTF-8", utf8, out, false);
  return out;
}

QString FromGbk(std::string_view gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }

std::string ToGbk(const QString& text) { return Utf8ToGbk(text.toStdString()); }

size_t GbkPrefixLength(const char* text, size_t maxBytes) {
  // The view reaches one byte past the limit: a character that starts at the
  // last allowed byte is seen whole, and then does not fit.
  const std::string_view view(text, strnlen(text, maxBytes + 1));
  size_t i = 0;
  while (i < maxBytes && i < view.size()) {
    const size_t step = GbkCharLength(view, i);
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

bool CopyText(char* dst, size_t size, std::string_view src) {
  if (size == 0) return src.empty();
  // Work on a bounded, zero-terminated view so GbkPrefixLength never reads past src.
  size_t limit = size - 1;
  size_t n = 0;
  while (n < src.size() && n < limit) {
    if (src[n] == '\0') break;
    const size_t step = GbkCharLength(src, n);
    if (n + step > limit) break;
    n += step;
  }
  std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  size_t srcLen = src.size();
  for (size_t k = 0; k < src.size(); ++k)
    if (src[k] == '\0') {
      srcLen = k;
      break;
    }
  return n == srcLen;
}

bool CopyText(char* dst, size_t size, const char* src) { return CopyText(dst, size, std::string_view(src ? src : "")); }

}  // namespace kavo
