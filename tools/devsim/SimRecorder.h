#pragma once
// The recorder personality of a simulated device: it serves a folder of
// real AVI/MP4 files as the device's own storage. The file search lists
// them by page, a download sends a file's bytes, a download by time
// remuxes the start of the recording into an MP4, and a playback sends the
// file's own video frames (Annex B) one by one.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SimFrame {
  std::string data;      // one access unit, Annex B
  uint64_t stampMs = 0;  // from the file's start
  bool key = false;
};

class CSimRecorder {
 public:
  // The device path a file of the folder is listed under.
  static constexpr const char* kDevicePrefix = "/mnt/hdd/record/";

  explicit CSimRecorder(std::string folder);

  size_t FileCount() const { return m_files.size(); }
  // <RESPONSE_PARAM FileCount="n"><RECORD_FILE FilePath= FileLength= />...
  // of the page the request asks for (20 files a page).
  std::string FileListText(const std::string& page) const;
  // The bytes of a listed file; false for any other path.
  bool FileContent(const std::string& devicePath, std::string& content) const;
  // An MP4 of the first recording's first (end - start) seconds; empty
  // when the range is empty or the remux failed.
  std::string RecordingBetween(long long fromSecond, long long toSecond) const;
  // The day's minute map (1440 letters): 'A' for the minutes the files
  // cover, from the HHMMSS their names begin with and their lengths.
  std::string DayMap() const;
  // The video frames of a listed file (the first file for an empty path);
  // empty when it has none.
  std::shared_ptr<const std::vector<SimFrame>> Frames(const std::string& devicePath) const;

 private:
  std::string LocalPath(const std::string& devicePath) const;

  std::string m_folder;
  std::vector<std::string> m_files;  // names in the folder, sorted
};
