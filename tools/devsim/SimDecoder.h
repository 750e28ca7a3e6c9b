#pragma once
// devsim's network decoder: it takes the play lists the client sends
// (<PlayListConfig> of <SchemeEntry> of <PlayEntry .../>), parsed here with
// its own bounded scanner, and really opens every entry's stream with
// FFmpeg on a worker thread, reporting in the journal what it plays
// ("decoder plays URL (codec WxH)") or why it cannot ("decoder fails URL:
// reason"). Streams outside the network scope are refused unopened.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SimPlayEntry {
  int playIndex = 0;  // 0: none given
  std::string user, password, url;
  int overTcp = 0;
  int ptzPort = 0;
};

struct SimPlayScheme {
  std::string mode, playTime;
  std::vector<SimPlayEntry> entries;
};

// Bounds of what a play list may hold.
constexpr size_t kMaxPlayListBytes = 64 * 1024;
constexpr size_t kMaxPlaySchemes = 64;
constexpr size_t kMaxPlayEntries = 16;
constexpr size_t kMaxPlayValue = 1024;

// False with a reason for a text that is not a well-formed play list.
bool ParsePlayList(const std::string& text, std::vector<SimPlayScheme>& out, std::string* error);

class CSimDecoder {
 public:
  using Journal = std::function<void(const std::string&)>;
  explicit CSimDecoder(Journal journal);
  ~CSimDecoder();
  CSimDecoder(const CSimDecoder&) = delete;
  CSimDecoder& operator=(const CSimDecoder&) = delete;

  // Replaces what the decoder plays; false (nothing changes) for a list
  // that does not parse.
  bool Play(const std::string& text);
  void Stop();
  std::vector<SimPlayScheme> PlayList() const;

 private:
  void Open(std::vector<SimPlayScheme> schemes);
  void Halt();

  Journal m_journal;
  mutable std::mutex m_mutex;
  std::vector<SimPlayScheme> m_schemes;
  std::atomic<bool> m_halt{false};
  std::thread m_worker;
};
