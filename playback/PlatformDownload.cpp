/*
 * Received bytes take two steps: the feed copies a relay callback's buffer into a chunk and queues
 * it to its own thread, where the sink runs, and the file object appends what it is given to a
 * temporary file and counts it. A non-empty remote name marks a download as running, so Start
 * comes before Append, and Finish or Abandon ends it. The count decides whether Finish moves the
 * file to its final name.
 */
#include "playback/PlatformDownload.h"

#include <QMetaObject>

#include <cstring>
#include <filesystem>
#include <memory>

#include "core/Log.h"
#include "recording/RecordPaths.h"
#include "sys/HandOff.h"

namespace platformrec {

// For "D:\rec\a.b.dav" the base before sanitising is "a.b": only the last extension goes.
void DownloadNames(const std::string& folder, const std::string& remote, std::string* tmp, std::string* avi) {
  std::string base = remote.substr(remote.find_last_of("/\\") == std::string::npos ? 0
                                                                                   : remote.find_last_of("/\\") + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  base = SanitisePathComponent(base);
  *tmp = folder + base + ".tmp";
  *avi = folder + base + ".avi";
}

PlatformDownloadFile::~PlatformDownloadFile() { Abandon(); }

void PlatformDownloadFile::Start(const std::string& remote, const std::string& folder) {
  Abandon();
  m_remote = remote;
  DownloadNames(folder, remote, &m_tmp, &m_avi);
  m_received = m_total = 0;
}

bool PlatformDownloadFile::Append(const std::string& remote, const unsigned char* data, size_t length, uint64_t total) {
  // Without the empty test, an idle object would accept bytes that carry an empty name.
  if (m_remote.empty() || remote != m_remote) return false;
  // Opening waits for the first bytes, so a download that delivers none creates no file; "w+b"
  // empties an earlier .tmp of that name.
  if (!m_file) m_file = std::fopen(m_tmp.c_str(), "w+b");
  if (!m_file) return false;
  if (std::fwrite(data, 1, length, m_file) != length) return false;
  m_received += length;
  m_total = total;
  return true;
}

bool PlatformDownloadFile::Finish() {
  // A total of 0 never counts as complete, even with 0 bytes received.
  bool complete = m_file && m_total > 0 && m_received == m_total;
  // The close writes what is still buffered: a full disk may refuse it only here.
  if (m_file && std::fclose(m_file) != 0) complete = false;
  m_file = nullptr;
  if (complete) {
    std::error_code ec;
    if (std::filesystem::exists(m_avi, ec)) std::filesystem::remove(m_tmp, ec);  // never overwritten
    else std::filesystem::rename(m_tmp, m_avi, ec);
    if (ec) WriteLog(3, "PlatformDownloadFile: %s not moved: %s", m_tmp.c_str(), ec.message().c_str());
  } else if (!m_tmp.empty()) {
    WriteLog(3, "PlatformDownloadFile: %s ended after %llu of %llu bytes; kept as .tmp", m_remote.c_str(),
             static_cast<unsigned long long>(m_received), static_cast<unsigned long long>(m_total));
  }
  m_remote.clear();
  return complete;
}

void PlatformDownloadFile::Abandon() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_remote.clear();
}

DownloadFeed::DownloadFeed(Sink sink) : m_sink(std::move(sink)) {
  Relk_SetDownloadRealDataCallback(&DownloadFeed::OnData, this);
}

DownloadFeed::~DownloadFeed() { Relk_SetDownloadRealDataCallback(nullptr, nullptr); }

int DownloadFeed::OnData(const BYTE* data, int length, uint64_t received, uint64_t total, const char* path,
                         void* user) {
  if (!user || !data || length <= 0) return 0;
  auto* self = static_cast<DownloadFeed*>(user);
  // Tested before this chunk is added, so the waiting bytes can pass the bound by one chunk.
  if (self->m_pending.load() > kMaxPending) return 0;
  auto chunk = std::make_shared<Chunk>();
  chunk->data.assign(data, data + length);
  chunk->received = received;
  chunk->total = total;
  if (path) chunk->remote.assign(path, strnlen(path, kRelkPathSize));
  const size_t size = chunk->data.size();
  // Added before queuing; otherwise the other thread could subtract first and wrap the unsigned
  // counter.
  self->m_pending += size;
  QMetaObject::invokeMethod(self, KAVO_HANDED_OFF([self, chunk, size] {
                              self->m_pending -= size;
                              self->m_sink(*chunk);
                            }),
                            Qt::QueuedConnection);
  return 0;
}

}  // namespace platformrec
