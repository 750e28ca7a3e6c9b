/*
 * Builds the request texts for a device and parses the XML it answers with; sending and receiving
 * are left to the caller. For a file search, the caller asks page by page with FileSearchRequest,
 * parses with ParseFileListAnswer, and uses RemotePageCount and AppendNewRows to bound and merge
 * the pages. PendingPlatformSearches holds callbacks in order of arrival, and both an answer and a
 * timeout remove the entry before calling it, so a callback runs at most once.
 */
#include "playback/FrontEndRecSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/PeerXml.h"

namespace frontend {
namespace {

const char* const kRecTypes[] = {"", "RecordMode=\"SCHEDULE\"", "RecordMode=\"ALARM\"", "RecordMode=\"MOTION\""};
const char* const kMedia[] = {"MediaType=\"VIDEO\"", "MediaType=\"AUDIOVIDEO\"", "MediaType=\"PICTURE\""};
const char* const kStreams[] = {"", "StreamIndex=\"1\"", "StreamIndex=\"2\"", "StreamIndex=\"3\"", "StreamIndex=\"4\""};

// "YYYYMMDD hh:mm:ss" and nothing else reaches the device text.
bool IsRequestTime(const std::string& t) {
  if (t.size() != 17) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    const bool ok = i == 8 ? c == ' ' : (i == 11 || i == 14) ? c == ':' : c >= '0' && c <= '9';
    if (!ok) return false;
  }
  return true;
}

// An index outside the table falls back to entry 0, so a combo box with no selection (-1) still
// yields a valid attribute.
template <size_t N>
const char* Pick(const char* const (&table)[N], int index) {
  return index >= 0 && static_cast<size_t>(index) < N ? table[index] : table[0];
}

std::string Attr(const TiXmlElement* e, const char* name, size_t max) {
  const char* v = e->Attribute(name);
  if (!v) return std::string();
  return std::string(v, strnlen(v, max));
}

// A count as the device wrote it: its first 9 characters, digits only.
int CountField(const TiXmlElement* e, const char* name) {
  // Nine characters hold at most 999999999, which fits an int, so atoi cannot overflow.
  const std::string v = Attr(e, name, 9);
  if (v.empty() || v[0] == '\n') return 0;
  return std::atoi(v.c_str());
}

int64_t SizeLimit(int64_t v) { return v < 0 ? -1 : v; }

}  // namespace

std::string FileSearchRequest(const FileSearchCriteria& c, int page) {
  if (!IsRequestTime(c.start) || !IsRequestTime(c.end) || page < 0) return std::string();
  char text[kMaxRequestChars + 1];
  const std::string minSize = std::to_string(static_cast<long long>(SizeLimit(c.minSize)));
  const std::string maxSize = std::to_string(static_cast<long long>(SizeLimit(c.maxSize)));
  const int n =
      std::snprintf(text, sizeof text,
                    "<REQUEST_PARAM\t\t\t\t     %s\t\t\t\t\t StartTime=\"%s\"\t\t\t\t\t EndTime=\"%s\"\t\t\t\t\t "
                    "%s\t\t\t\t\t %s\t\t\t\t\t MinSize=\"%s\"\t\t\t\t\t MaxSize=\"%s\"\t\t\t\t\t "
                    "Page=\"%d\"\t\t            />",
                    Pick(kRecTypes, c.recType), c.start.c_str(), c.end.c_str(), Pick(kMedia, c.media),
                    Pick(kStreams, c.stream), minSize.c_str(), maxSize.c_str(), page);
  // snprintf returns the length the full text needs, so a larger value means it was cut; no
  // request is returned then, rather than a broken one.
  if (n < 0 || static_cast<size_t>(n) > kMaxRequestChars) return std::string();
  return std::string(text, static_cast<size_t>(n));
}

std::string DaySearchRequest(int channel, int year, int month, int day) {
  char text[256];
  // The clamps bound the digits, not the calendar: 2024, 3, 7 becomes "20240307", and the date
  // stays 8 characters for other values too.
  std::snprintf(text, sizeof text,
                "<REQUEST_PARAM\t\t\t\t\t  ChannelId=\"%d\"\t\t\t\t\t  Time=\"%04d%02d%02d\"\t\t\t\t\t  />", channel,
                std::clamp(year, 0, 9999), std::clamp(month, 0, 99), std::clamp(day, 0, 99));
  return text;
}

bool ParseFileListAnswer(const std::string& text, FileListAnswer* out) {
  *out = FileListAnswer{};
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return false;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return false;
  // Well-formed XML with another root still counts as parsed; the caller sees a file count of 0
  // and no rows.
  if (std::strcmp(root->Value(), "RESPONSE_PARAM") != 0) return true;
  out->fileCount = CountField(root, "FileCount");
  if (out->fileCount < 1) return true;
  std::vector<_REC_FILE_INFO> seen;
  for (const TiXmlElement* e = root->FirstChildElement("RECORD_FILE"); e; e = e->NextSiblingElement("RECORD_FILE")) {
    _REC_FILE_INFO row{Attr(e, "FilePath", kMaxPathChars), Attr(e, "FileLength", kMaxLengthChars)};
    const bool repeat = std::any_of(out->rows.begin(), out->rows.end(), [&](const _REC_FILE_INFO& r) {
      return r.FilePath == row.FilePath && r.FileLength == row.FileLength;
    });
    if (!repeat) out->rows.push_back(std::move(row));
  }
  return true;
}

bool ParseDayMapAnswer(const std::string& text, DayMapAnswer* out) {
  *out = DayMapAnswer{};
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return false;
  const TiXmlElement* root = doc.RootElement();
  if (!root) return false;
  out->channel = CountField(root, "ChannelId");
  // The channel is read whatever the root is called, but the map is taken from a RESPONSE_PARAM
  // root alone.
  if (std::strcmp(root->Value(), "RESPONSE_PARAM") == 0) out->map = Attr(root, "Stream", kMinutesPerDay);
  return true;
}

int RemotePageCount(int fileCount) {
  if (fileCount < 1) return 1;
  // Rounds up: 20 files make 1 page, 41 make (41 + 19) / 20 = 3. From 9981 files on, the result
  // stays at 500.
  return std::min((fileCount + kFilesPerAnswer - 1) / kFilesPerAnswer, kMaxRemotePages);
}

int AppendNewRows(std::vector<_REC_FILE_INFO>& list, const std::vector<_REC_FILE_INFO>& rows) {
  int added = 0;
  for (const _REC_FILE_INFO& row : rows) {
    const std::string path = row.FilePath.substr(0, 255), length = row.FileLength.substr(0, 255);
    // The search covers rows added earlier in this call, so repeats within `rows` are skipped too.
    // The cut texts serve the comparison; the row is stored whole.
    const bool known = std::any_of(list.begin(), list.end(), [&](const _REC_FILE_INFO& r) {
      return r.FilePath.compare(0, 255, path) == 0 && r.FileLength.compare(0, 255, length) == 0;
    });
    if (known) continue;
    list.push_back(row);
    ++added;
  }
  return added;
}

std::string PeerAnswerText(const std::vector<_REC_FILE_INFO>& rows) {
  std::string text;
  for (const _REC_FILE_INFO& r : rows) text += r.FilePath + "?" + r.FileLength + "|";
  return text;
}

void PendingPlatformSearches::Add(long mirtelId, Answer answer, Clock::time_point now) {
  m_entries.push_back(Entry{mirtelId, std::move(answer), now});
}

bool PendingPlatformSearches::HasEntryFor(long mirtelId) const {
  return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.mirtelId == mirtelId; });
}

bool PendingPlatformSearches::AnswerFor(long mirtelId, const FileListAnswer& answer) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.mirtelId == mirtelId; });
  if (it == m_entries.end()) return false;
  // The callback is moved out and the entry erased before the call, so a callback that adds or
  // answers entries cannot upset the iterator.
  Answer reply = std::move(it->answer);
  m_entries.erase(it);
  if (!reply) return true;
  if (answer.fileCount < 1 || answer.rows.empty()) {
    reply(1, 0, nullptr);
    return true;
  }
  const std::string text = PeerAnswerText(answer.rows);
  if (text.size() < kMaxPeerAnswerBytes) reply(0, answer.fileCount, &text);
  else reply(1, 0, nullptr);
  return true;
}

int PendingPlatformSearches::ExpireOlderThanTimeout(Clock::time_point now) {
  int failed = 0;
  // Stops at the first entry still in time, which relies on Add appending with times that do not
  // go back. At exactly the timeout an entry already fails.
  while (!m_entries.empty() && now - m_entries.front().since >= m_timeout) {
    Answer reply = std::move(m_entries.front().answer);
    m_entries.pop_front();
    if (reply) reply(1, 0, nullptr);
    ++failed;
  }
  return failed;
}

}  // namespace frontend
