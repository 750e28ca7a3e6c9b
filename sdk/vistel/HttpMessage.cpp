/*
 * Builds HTTP/1.1 messages as strings and reads them back piece by piece as bytes arrive. Feed
 * collects bytes in one buffer and runs ParseHead until a blank line ends the head; the headers
 * then choose a body mode, and ParseBody waits for or consumes the body under that mode. The
 * result is final: after kDone or kError, Feed and Finish return the same state and ignore further
 * input. A response body without a declared length is completed only by Finish, so the owner must
 * call it when the peer closes.
 */
#include "HttpMessage.h"

#include <strings.h>
#include <cctype>
#include <cstdlib>

namespace vistel {
namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Accepts bare digits only: a sign, a blank or empty text fails and leaves out untouched. Twelve
// characters are at most 48 bits in hex, so a 64-bit size_t cannot overflow. In base 16, "1a"
// gives 1, then 1 * 16 + 10 = 26.
bool ParseSize(std::string_view text, int base, size_t& out) {
  if (text.empty() || text.size() > 12) return false;
  size_t v = 0;
  for (char c : text) {
    int d;
    if (std::isdigit(static_cast<unsigned char>(c))) d = c - '0';
    else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) d = std::tolower(c) - 'a' + 10;
    else return false;
    v = v * base + d;
  }
  out = v;
  return true;
}

std::string Serialize(const std::string& startLine, const std::vector<std::pair<std::string, std::string>>& headers,
                      const std::string& body, bool withLength) {
  std::string out = startLine + "\r\n";
  for (const auto& h : headers) out += h.first + ": " + h.second + "\r\n";
  // Written after the given headers, so callers must not pass a Content-Length of their own.
  if (withLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace

std::string HttpMessage::Header(std::string_view name) const {
  for (const auto& h : headers)
    if (h.first.size() == name.size() && strncasecmp(h.first.data(), name.data(), name.size()) == 0) return h.second;
  return {};
}

std::string BuildHttpRequest(const std::string& method, const std::string& target, const std::string& host,
                             const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
  std::vector<std::pair<std::string, std::string>> all{{"Host", host}};
  all.insert(all.end(), headers.begin(), headers.end());
  return Serialize(method + " " + target + " HTTP/1.1", all, body, true);
}

std::string BuildHttpResponse(int status, const std::string& reason,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              const std::string& body) {
  return Serialize("HTTP/1.1 " + std::to_string(status) + " " + reason, headers, body, true);
}

HttpParser::HttpParser(Kind kind, size_t maxBytes) : kind_(kind), maxBytes_(maxBytes) {}

HttpParser::State HttpParser::Feed(const char* data, size_t len) {
  if (state_ != kNeedMore) return state_;
  // Counts everything received, including interim heads and chunk framing, so the limit bounds the
  // buffer as well as the body.
  received_ += len;
  if (received_ > maxBytes_) return Fail();
  buf_.append(data, len);
  // ParseHead returns kNeedMore both for an incomplete head and for a finished one; headDone_
  // tells the two apart.
  if (!headDone_ && ParseHead() != kNeedMore) return state_;
  if (!headDone_) return kNeedMore;
  return ParseBody();
}

HttpParser::State HttpParser::Finish() {
  if (state_ != kNeedMore) return state_;
  if (headDone_ && mode_ == kToClose) {
    msg_.body.append(buf_, pos_, std::string::npos);
    return state_ = kDone;
  }
  return Fail();
}

HttpParser::State HttpParser::ParseHead() {
  for (;;) {
    size_t end = buf_.find("\r\n\r\n");
    // The head has its own limit, tested only while its end has not been found.
    if (end == std::string::npos) return buf_.size() > 65536 ? Fail() : kNeedMore;
    // A view into buf_: everything wanted from the head must be copied into msg_ before the erase
    // below.
    std::string_view head(buf_.data(), end);
    size_t lineEnd = head.find("\r\n");
    std::string_view start = head.substr(0, lineEnd);
    // Starts afresh on each pass, so headers of an interim response do not end up in the final
    // one.
    msg_ = HttpMessage();
    size_t sp1 = start.find(' ');
    if (sp1 == std::string_view::npos) return Fail();
    size_t sp2 = start.find(' ', sp1 + 1);
    if (kind_ == kResponse) {
      if (start.substr(0, 5) != "HTTP/") return Fail();
      size_t code = 0;
      // The reason may be missing: for "HTTP/1.1 200" there is no second space and the code runs
      // to the end of the line.
      if (!ParseSize(start.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1), 10,
                     code) ||
          code < 100 || code > 999)
        return Fail();
      msg_.status = static_cast<int>(code);
      if (sp2 != std::string_view::npos) msg_.reason = std::string(start.substr(sp2 + 1));
    } else {
      if (sp2 == std::string_view::npos || start.substr(sp2 + 1, 5) != "HTTP/") return Fail();
      msg_.method = std::string(start.substr(0, sp1));
      msg_.target = std::string(start.substr(sp1 + 1, sp2 - sp1 - 1));
    }
    size_t p = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (p < head.size()) {
      size_t e = head.find("\r\n", p);
      if (e == std::string_view::npos) e = head.size();
      std::string_view line = head.substr(p, e - p);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0) return Fail();
      msg_.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      p = e + 2;
    }
    buf_.erase(0, end + 4);
    // The final response may already be in the buffer, so the loop searches again instead of
    // waiting for more bytes.
    if (kind_ == kResponse && msg_.status < 200) continue;  // 100 Continue and friends
    break;
  }
  headDone_ = true;
  pos_ = 0;
  std::string te = msg_.Header("Transfer-Encoding"), cl = msg_.Header("Content-Length");
  for (char& c : te) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Chunked coding wins over a Content-Length, which is then not even parsed.
  if (te.find("chunked") != std::string::npos) {
    mode_ = kChunked;
  } else if (!cl.empty()) {
    if (!ParseSize(Trim(cl), 10, bodyLength_) || bodyLength_ > maxBytes_) return Fail();
    mode_ = kLength;
  } else if (kind_ == kResponse && msg_.status != 204 && msg_.status != 304) {
    mode_ = kToClose;
  } else {
    mode_ = kNone;
  }
  return kNeedMore;
}

HttpParser::State HttpParser::ParseBody() {
  switch (mode_) {
    case kNone: return state_ = kDone;
    case kLength:
      // The body is taken in one piece once it is complete; bytes beyond bodyLength_ stay in buf_
      // unused.
      if (buf_.size() < bodyLength_) return kNeedMore;
      msg_.body = buf_.substr(0, bodyLength_);
      return state_ = kDone;
    case kChunked: return ParseChunks();
    case kToClose: return kNeedMore;
  }
  return Fail();
}

// Keeps its position in pos_, chunkLeft_, inChunk_ and trailers_, so input may be split at any
// byte. For "4\r\nabcd\r\n0\r\n\r\n" the size line sets chunkLeft_ to 4, four bytes go to the
// body, the line end is skipped, the zero size sets trailers_, and the empty line gives kDone.
HttpParser::State HttpParser::ParseChunks() {
  for (;;) {
    if (inChunk_) {
      size_t avail = buf_.size() - pos_;
      size_t take = avail < chunkLeft_ ? avail : chunkLeft_;
      msg_.body.append(buf_, pos_, take);
      pos_ += take;
      chunkLeft_ -= take;
      if (chunkLeft_ > 0) return kNeedMore;
      // inChunk_ stays set while the closing line end is awaited; the next call then takes zero
      // bytes and arrives here again.
      if (buf_.size() - pos_ < 2) return kNeedMore;
      if (buf_.compare(pos_, 2, "\r\n") != 0) return Fail();
      pos_ += 2;
      inChunk_ = false;
      continue;
    }
    size_t e = buf_.find("\r\n", pos_);
    if (e == std::string::npos) return buf_.size() - pos_ > 1024 ? Fail() : kNeedMore;
    std::string_view line(buf_.data() + pos_, e - pos_);
    pos_ = e + 2;
    if (trailers_) {
      if (line.empty()) return state_ = kDone;
      continue;
    }
    // Drops a chunk extension after ';'. Without one, semi is npos and the whole line is used.
    size_t semi = line.find(';');
    size_t size = 0;
    if (!ParseSize(Trim(line.substr(0, semi)), 16, size)) return Fail();
    if (size > maxBytes_ || msg_.body.size() + size > maxBytes_) return Fail();
    if (size == 0) {
      trailers_ = true;
      continue;
    }
    chunkLeft_ = size;
    inChunk_ = true;
  }
}

}  // namespace vistel
