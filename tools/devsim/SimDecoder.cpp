/*
 * Checks a play list and then tries its streams one after the other on a worker thread, reporting
 * each result through the journal. ParsePlayList is a small tag reader that refuses malformed text
 * and unexpected tags. Play parses first, then halts the old worker, stores the schemes and starts
 * a new one, so a refused list leaves the current playback alone. m_halt stops the worker even
 * inside a blocking FFmpeg call, and m_mutex guards m_schemes. The journal is called from the
 * caller's thread and from the worker.
 */
#include "tools/devsim/SimDecoder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cctype>
#include <cstring>

#include "sys/NetScope.h"

namespace {

constexpr size_t kMaxAttributes = 16;

struct Tag {
  std::string name;
  bool closing = false;
  bool selfClosing = false;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string Attr(const char* key) const {
    for (const auto& [k, v] : attrs)
      if (k == key) return v;
    return {};
  }
};

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':'; }

void SkipBlanks(const std::string& t, size_t& pos) {
  while (pos < t.size() && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
}

// The five predefined entities; anything else after '&' is refused.
bool Unescape(const std::string& raw, std::string& out, std::string* error) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  out.clear();
  // Decoded characters are not scanned again, so an escaped ampersand followed by lt; stays plain
  // text and does not become a bracket.
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] == '<') return Fail(error, "'<' inside a value");
    if (raw[i] != '&') {
      out.push_back(raw[i++]);
      continue;
    }
    bool known = false;
    for (const auto& [name, c] : kEntities) {
      const size_t n = std::strlen(name);
      if (raw.compare(i, n, name) == 0) {
        out.push_back(c);
        i += n;
        known = true;
        break;
      }
    }
    if (!known) return Fail(error, "unknown entity in a value");
  }
  return true;
}

// Reads the tag at t[pos] == '<'; pos ends after its '>'.
bool ReadTag(const std::string& t, size_t& pos, Tag& tag, std::string* error) {
  tag = Tag{};
  ++pos;
  if (pos < t.size() && t[pos] == '/') {
    tag.closing = true;
    ++pos;
  }
  const size_t nameStart = pos;
  while (pos < t.size() && IsNameChar(t[pos])) ++pos;
  tag.name = t.substr(nameStart, pos - nameStart);
  if (tag.name.empty()) return Fail(error, "a tag without name");
  for (;;) {
    SkipBlanks(t, pos);
    if (pos >= t.size()) return Fail(error, "the text ends inside a tag");
    if (t[pos] == '>') {
      ++pos;
      return true;
    }
    if (t[pos] == '/' && !tag.closing) {
      if (pos + 1 >= t.size() || t[pos + 1] != '>') return Fail(error, "'/' not before '>'");
      tag.selfClosing = true;
      pos += 2;
      return true;
    }
    if (tag.closing) return Fail(error, "attributes on a closing tag");
    const size_t keyStart = pos;
    while (pos < t.size() && IsNameChar(t[pos])) ++pos;
    const std::string key = t.substr(keyStart, pos - keyStart);
    if (key.empty()) return Fail(error, "a stray character in a tag");
    SkipBlanks(t, pos);
    if (pos >= t.size() || t[pos] != '=') return Fail(error, "an attribute without value");
    ++pos;
    SkipBlanks(t, pos);
    if (pos >= t.size() || (t[pos] != '"' && t[pos] != '\'')) return Fail(error, "an unquoted value");
    const char quote = t[pos++];
    // The value ends at the kind of quote that opened it, so the other kind may stand inside. The
    // length limit applies to the text before unescaping.
    const size_t close = t.find(quote, pos);
    if (close == std::string::npos) return Fail(error, "an unterminated value");
    if (close - pos > kMaxPlayValue) return Fail(error, "a value too long");
    std::string value;
    if (!Unescape(t.substr(pos, close - pos), value, error)) return false;
    pos = close + 1;
    if (tag.attrs.size() >= kMaxAttributes) return Fail(error, "too many attributes");
    for (const auto& a : tag.attrs)
      if (a.first == key) return Fail(error, "a repeated attribute");
    tag.attrs.emplace_back(key, std::move(value));
  }
}

int Number(const std::string& text) {
  // Nine digits fit an int, ten might not. Signs, other characters and an absent attribute give 0,
  // so callers cannot tell these from a real zero.
  if (text.empty() || text.size() > 9) return 0;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  return std::atoi(text.c_str());
}

// "rtsp://host:port/path" -> host; empty when the URL is no RTSP URL.
std::string HostOf(const std::string& url) {
  static const std::string kScheme = "rtsp://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return {};
  const size_t start = kScheme.size();
  const size_t end = url.find_first_of(":/", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string PercentEncode(const std::string& text) {
  std::string out;
  // Encoding keeps a ':' or '@' in the user or password from shifting where the URL's host begins:
  // a@b becomes a%40b. The unsigned type keeps bytes above 127 from turning negative in isalnum
  // and the format.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// FFmpeg calls this while it blocks; a non-zero result aborts the call, which lets Halt join the
// worker without waiting for a timeout.
int Interrupted(void* halt) { return static_cast<std::atomic<bool>*>(halt)->load() ? 1 : 0; }

// Opens the stream and waits for its first video packet; the codec and
// size, or false with the reason.
bool OpenStream(const SimPlayEntry& e, std::atomic<bool>& halt, std::string& what) {
  const std::string host = HostOf(e.url);
  if (host.empty()) return what = "not an RTSP URL", false;
  if (!kavo::NetScopeAllows(host)) return what = "outside the network scope", false;
  std::string url = e.url;
  if (!e.user.empty()) url.insert(7, PercentEncode(e.user) + ":" + PercentEncode(e.password) + "@");
  AVFormatContext* ctx = avformat_alloc_context();
  // Set before opening, since the open itself may block.
  ctx->interrupt_callback = {Interrupted, &halt};
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "rtsp_transport", e.overTcp ? "tcp" : "udp", 0);
  av_dict_set(&opts, "timeout", "5000000", 0);
  int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  // A failed avformat_open_input frees ctx itself, so this return needs no close.
  if (rc < 0) {
    char buf[128];
    av_strerror(rc, buf, sizeof buf);
    what = buf;
    return false;
  }
  bool ok = false;
  if (avformat_find_stream_info(ctx, nullptr) >= 0) {
    const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    // Packets of all streams count towards the 500, so a source that sends only audio packets ends
    // the wait too. Without a video stream the loop is not entered.
    for (int n = 0; video >= 0 && n < 500 && !ok && av_read_frame(ctx, pkt) >= 0; ++n) {
      ok = pkt->stream_index == video;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (ok) {
      const AVCodecParameters* par = ctx->streams[video]->codecpar;
      what = std::string(avcodec_get_name(par->codec_id)) + " " + std::to_string(par->width) + "x" +
             std::to_string(par->height);
    } else {
      what = video < 0 ? "no video stream" : "no video arrived";
    }
  } else {
    what = "no stream information";
  }
  avformat_close_input(&ctx);
  return ok;
}

}  // namespace

bool ParsePlayList(const std::string& text, std::vector<SimPlayScheme>& out, std::string* error) {
  out.clear();
  if (text.size() > kMaxPlayListBytes) return Fail(error, "the play list is too long");
  // One PlayListConfig holds SchemeEntry elements, which hold self-closed PlayEntry elements;
  // state tells which may come next. ReadTag refuses an XML declaration or comment for want of a
  // name, and a tag after kDone is unexpected. On failure out may hold the schemes read so far.
  enum { kStart, kInList, kInScheme, kDone } state = kStart;
  size_t pos = 0;
  for (;;) {
    SkipBlanks(text, pos);
    if (pos >= text.size()) break;
    if (text[pos] != '<') return Fail(error, "text outside the tags");
    Tag tag;
    if (!ReadTag(text, pos, tag, error)) return false;
    if (state == kStart && tag.name == "PlayListConfig" && !tag.closing && !tag.selfClosing) {
      state = kInList;
    } else if (state == kInList && tag.name == "SchemeEntry" && !tag.closing) {
      if (out.size() >= kMaxPlaySchemes) return Fail(error, "too many schemes");
      out.push_back({tag.Attr("SchemeMode"), tag.Attr("PlayTime"), {}});
      // A self-closed scheme is kept with no entries. Otherwise kInScheme guarantees that
      // out.back() exists for the entries that follow.
      if (!tag.selfClosing) state = kInScheme;
    } else if (state == kInList && tag.name == "PlayListConfig" && tag.closing) {
      state = kDone;
    } else if (state == kInScheme && tag.name == "PlayEntry" && tag.selfClosing) {
      if (out.back().entries.size() >= kMaxPlayEntries) return Fail(error, "too many entries in a scheme");
      SimPlayEntry e;
      e.playIndex = Number(tag.Attr("PlayIndex"));
      e.user = tag.Attr("Username");
      e.password = tag.Attr("Password");
      e.url = tag.Attr("Url");
      e.overTcp = Number(tag.Attr("RtspOverTcp"));
      e.ptzPort = Number(tag.Attr("PtzPort"));
      if (e.url.empty()) return Fail(error, "an entry without Url");
      out.back().entries.push_back(std::move(e));
    } else if (state == kInScheme && tag.name == "SchemeEntry" && tag.closing) {
      state = kInList;
    } else {
      return Fail(error, "unexpected tag " + tag.name);
    }
  }
  if (state != kDone) return Fail(error, "the play list is not closed");
  return true;
}

CSimDecoder::CSimDecoder(Journal journal) : m_journal(std::move(journal)) {}

CSimDecoder::~CSimDecoder() { Halt(); }

void CSimDecoder::Halt() {
  // The flag is cleared only after the join: earlier, the worker could miss it, and left set it
  // would stop the next worker at its first entry. The worker must not call this, as it cannot
  // join itself.
  m_halt = true;
  if (m_worker.joinable()) m_worker.join();
  m_halt = false;
}

bool CSimDecoder::Play(const std::string& text) {
  std::vector<SimPlayScheme> schemes;
  std::string error;
  if (!ParsePlayList(text, schemes, &error)) {
    m_journal("decoder refuses the play list: " + error);
    return false;
  }
  // The old worker must be joined first: assigning to a std::thread that is still joinable ends
  // the process.
  Halt();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_schemes = schemes;
  }
  // The worker has its own copy and needs no lock. Play does not wait for a stream to open;
  // failures reach only the journal.
  m_worker = std::thread([this, schemes] { Open(schemes); });
  return true;
}

void CSimDecoder::Stop() {
  Halt();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_schemes.clear();
  m_journal("decoder stops");
}

std::vector<SimPlayScheme> CSimDecoder::PlayList() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_schemes;
}

// Every entry of every scheme is opened once, in order: the tour's
// schemes then follow each other by their PlayTime on the real device.
void CSimDecoder::Open(std::vector<SimPlayScheme> schemes) {
  for (const SimPlayScheme& s : schemes) {
    for (const SimPlayEntry& e : s.entries) {
      if (m_halt) return;
      std::string what;
      const bool ok = OpenStream(e, m_halt, what);
      // Tested again so that an open cut short by Halt is not journaled as a failed stream.
      if (m_halt) return;
      m_journal((ok ? "decoder plays " : "decoder fails ") + e.url + (ok ? " (" + what + ")" : ": " + what));
    }
  }
}
