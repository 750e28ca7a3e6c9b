/*
 * Runs one fuzz input through one of six parsers or helpers for device data. Most cases only have
 * to return without crashing, and their results are dropped; the local-path case also checks its
 * result.
 */
#include "tests/playback/FrontEndFuzz.h"

#include <string>

#include "playback/FrontEndPlayback.h"
#include "playback/FrontEndRecSearch.h"
#include "playback/RecDownloads.h"

// The first byte picks the parser; the rest is the device's bytes.
void FrontEndFuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 6) {
    case 0: {
      frontend::FileListAnswer a;
      // Rows and count are used only after a successful parse, as the page would get them.
      if (frontend::ParseFileListAnswer(text, &a)) {
        std::vector<_REC_FILE_INFO> list;
        frontend::AppendNewRows(list, a.rows);
        frontend::PeerAnswerText(list);
        frontend::RemotePageCount(a.fileCount);
      }
      break;
    }
    case 1: {
      frontend::DayMapAnswer a;
      frontend::ParseDayMapAnswer(text, &a);
      break;
    }
    case 2: {
      frontend::MediaParamText p;
      frontend::ParseMediaParamText(text, &p);
      break;
    }
    case 3: {
      frontend::ReplayFrameView v;
      int64_t ms = 0;
      frontend::SplitReplayFrame(data + 1, static_cast<long>(size - 1), &v);
      frontend::FrameInfoStampMs(data + 1, static_cast<long>(size - 1), &ms);
      break;
    }
    case 4: {
      int64_t received = 0, total = 0;
      if (recdownload::ParseDownloadProgress(text, &received, &total)) recdownload::ProgressText("D", received, total);
      break;
    }
    default: {
      const std::string local = recdownload::RemoteFileLocalPath("/dl/", text);
      // The path may be refused as empty; otherwise it must stay directly in "/dl/". Searching
      // from index 4 skips that folder's own slashes, and any later one traps.
      if (!local.empty() && (local.compare(0, 4, "/dl/") != 0 || local.find('/', 4) != std::string::npos))
        __builtin_trap();
      break;
    }
  }
}
