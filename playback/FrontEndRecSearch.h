#pragma once
// The device's own storage, searched over its control channel: the request
// texts of a file search (one page of up to 20 files an answer) and of a
// recorder channel's day, the parse of their answers, and the queue of
// relay peers waiting for a device's file list.
//
// Answers come from the device and are untrusted: the XML passes the peer
// gate, every field is cut to its size, counts are bounded.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "recording/RecSearchTypes.h"

namespace frontend {

constexpr int kFilesPerAnswer = 20;
constexpr size_t kMaxRequestChars = 1023;
constexpr size_t kMaxPathChars = 1023;
constexpr size_t kMaxLengthChars = 259;
// A peer's answer text must stay below this many bytes.
constexpr size_t kMaxPeerAnswerBytes = 2096128;
// Pages one Query asks at most, whatever count the device claims.
constexpr int kMaxRemotePages = 500;

struct FileSearchCriteria {
  int recType = 0;                     // 0 all, 1 schedule, 2 alarm, 3 motion
  std::string start, end;              // "YYYYMMDD hh:mm:ss"
  int media = 0;                       // 0 video, 1 audio and video, 2 pictures
  int stream = 0;                      // 0 any, 1..4
  int64_t minSize = -1, maxSize = -1;  // -1 no limit
};

// The file search request of one page, counted from 0; empty when the
// times are not of the expected form.
std::string FileSearchRequest(const FileSearchCriteria& c, int page);
// The day request of a recorder channel.
std::string DaySearchRequest(int channel, int year, int month, int day);

struct FileListAnswer {
  int fileCount = 0;
  std::vector<_REC_FILE_INFO> rows;  // duplicates within the answer dropped
};
// False when the text is not a well-formed XML element.
bool ParseFileListAnswer(const std::string& text, FileListAnswer* out);

struct DayMapAnswer {
  int channel = 0;
  std::string map;  // at most 1440 letters as sent; empty without a Stream
};
bool ParseDayMapAnswer(const std::string& text, DayMapAnswer* out);

// Pages of a count, at least 1, at most kMaxRemotePages.
int RemotePageCount(int fileCount);

// Appends the rows not yet in `list` (same path and length, first 255
// characters compared); returns how many were added.
int AppendNewRows(std::vector<_REC_FILE_INFO>& list, const std::vector<_REC_FILE_INFO>& rows);

// "path?length|path?length|..." for a peer.
std::string PeerAnswerText(const std::vector<_REC_FILE_INFO>& rows);

// Relay peers waiting for a device's file list, oldest first. An entry is
// answered only by an answer of its own device, or fails when it waited
// longer than the timeout.
class PendingPlatformSearches {
 public:
  using Clock = std::chrono::steady_clock;
  // result 0 success / 1 failure, the device's file count, the text or null.
  using Answer = std::function<void(int result, int fileCount, const std::string* text)>;

  explicit PendingPlatformSearches(Clock::duration timeout = std::chrono::seconds(30)) : m_timeout(timeout) {}

  void Add(long mirtelId, Answer answer, Clock::time_point now = Clock::now());
  bool Empty() const { return m_entries.empty(); }
  size_t Size() const { return m_entries.size(); }
  bool HasEntryFor(long mirtelId) const;
  // Answers the oldest entry of this device with the parsed answer; false
  // when no entry waits for it.
  bool AnswerFor(long mirtelId, const FileListAnswer& answer);
  // Fails every entry older than the timeout; returns how many.
  int ExpireOlderThanTimeout(Clock::time_point now = Clock::now());
  Clock::duration Timeout() const { return m_timeout; }

 private:
  struct Entry {
    long mirtelId;
    Answer answer;
    Clock::time_point since;
  };
  std::deque<Entry> m_entries;
  Clock::duration m_timeout;
};

}  // namespace frontend
