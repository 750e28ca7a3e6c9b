#pragma once
// Downloading another client's recording through the relay platform: the
// bytes arrive on a relay thread, are copied and handed to the UI thread in
// order, and go into "<name>.tmp" in the download folder; only a download
// that received every byte it announced becomes "<name>.avi" (an existing
// file of that name is kept). A stopped or short download keeps its ".tmp".
//
// The file name comes from the peer: only its last component is used, made
// a single safe path component, so nothing is written outside the folder.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sdk/relk/RelkRecords.h"

namespace platformrec {

// "<folder><base>.tmp" and "<folder><base>.avi" for a remote file name:
// base = the part after its last '/' or '\\', without the part from its
// last '.', made a single path component. `folder` ends with '/'.
void DownloadNames(const std::string& folder, const std::string& remote, std::string* tmp, std::string* avi);

// One running platform download (UI thread).
class PlatformDownloadFile {
 public:
  ~PlatformDownloadFile();
  void Start(const std::string& remote, const std::string& folder);
  const std::string& Remote() const { return m_remote; }
  bool Running() const { return !m_remote.empty(); }
  // Appends bytes for the file; false when they are for another or the
  // ".tmp" file cannot be written.
  bool Append(const std::string& remote, const unsigned char* data, size_t length, uint64_t total);
  uint64_t Received() const { return m_received; }
  uint64_t Total() const { return m_total; }
  // The end of the download: complete (every announced byte came) renames
  // to ".avi" unless that exists; else the ".tmp" stays. True when complete.
  bool Finish();
  void Abandon();  // stopped by the operator: the ".tmp" stays

 private:
  std::string m_remote, m_tmp, m_avi;
  FILE* m_file = nullptr;
  uint64_t m_received = 0, m_total = 0;
};

// Copies the relay's download bytes off its thread and hands them to `sink`
// on the thread that made it, in order. Unregisters (and waits for a
// running callback) when destroyed.
class DownloadFeed : public QObject {
 public:
  struct Chunk {
    std::vector<unsigned char> data;
    uint64_t received = 0, total = 0;
    std::string remote;
  };
  using Sink = std::function<void(const Chunk&)>;
  explicit DownloadFeed(Sink sink);
  ~DownloadFeed() override;
  static int OnData(const BYTE* data, int length, uint64_t received, uint64_t total, const char* path, void* user);
  // Bytes dropped because the UI thread fell this far behind: the download
  // then comes short and stays ".tmp".
  static constexpr size_t kMaxPending = 256u << 20;

 private:
  Sink m_sink;
  std::atomic<size_t> m_pending{0};
};

}  // namespace platformrec
