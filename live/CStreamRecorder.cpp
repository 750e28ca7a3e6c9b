#include "live/CStreamRecorder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/Log.h"
#include "live/CCordaEvents.h"
#include "sys/TextCodec.h"

namespace {

// 32-bit stream time of a frame, widened: the MP4 writer unwraps it.
int64_t Mp4Timestamp(const _FRAME_INFO& info) {
  const int64_t ms = static_cast<int64_t>(info.dTimestamp);
  return static_cast<int32_t>(static_cast<uint32_t>(ms & 0xFFFFFFFF));
}

}  // namespace

CStreamRecorder::CStreamRecorder(IRecordedStream& stream, ICordaCtrl* avi, IMP4Writer* mp4, Clocks clocks)
    : m_pCordaCtrl(avi), m_pMP4Writer(mp4), m_stream(stream), m_clocks(std::move(clocks)) {
  if (m_pCordaCtrl) {
    // Raised on the recorder's writer thread: only flags are set here, and
    // the operator's failed recording is posted to the user-interface thread.
    m_pCordaEvents = new CCordaEvents([this](long fileId, long) {
      if (fileId > 0 && fileId == m_lFileId && m_bRecording && m_nRecordType != 1) m_bRecordFailed = 1;
      if (fileId > 0 && fileId == m_lManualFileId && m_bManualRecord && !m_bManualFailed.exchange(1))
        m_stream.ManualRecordFailed();
    });
    m_pCordaCtrl->Advise(m_pCordaEvents);
  }
}

CStreamRecorder::~CStreamRecorder() {
  if (m_pCordaCtrl && m_pCordaEvents) {
    WriteLog(6, "CRtspEvents: delete m_pCordaEvents");
    m_pCordaCtrl->Unadvise(m_pCordaEvents);
  }
  // The recorder first: its writer threads may be raising an event on the
  // sink (which reaches this recorder) until they have ended.
  WriteLog(6, "CRtspEvents: delete m_pCordaCtrl");
  delete m_pCordaCtrl;
  m_pCordaCtrl = nullptr;
  delete m_pCordaEvents;
  m_pCordaEvents = nullptr;
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  delete m_pMP4Writer;
  m_pMP4Writer = nullptr;
}

// ------------------------------------------------------------------ frames

void CStreamRecorder::InputReadFrame(bool video, const BYTE* data, long len, const _FRAME_INFO& info) {
  const long id = m_stream.RecordedStreamId();
  // An armed pre-record needs the frames before any recording runs, or an
  // alarm recording would start without its pre-alarm seconds.
  const bool aviWanted = m_bManualRecord || (m_nRecordType != 1 && (m_bRecording || m_nRecBufTime > 0));
  if (aviWanted && m_pCordaCtrl && (m_bRecArmed || m_nRecBufTime > 0)) {
    if (video) m_pCordaCtrl->InputVideoData(id, data, len, &info, kavo::kFrameInfoSize);
    else if (m_bRecAudio) m_pCordaCtrl->InputAudioData(id, data, len, &info, kavo::kFrameInfoSize);
  }
  if (!m_bRecording || m_nRecordType != 1) return;
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  if (!m_bRecording || !m_pMP4Writer) return;  // stopped while we waited
  WriteMp4Frame(video, data, len, info);
}

void CStreamRecorder::InputEventFrame(bool video, long streamId, const BYTE* data, long len, const BYTE* info,
                                      long infoLen) {
  if (!m_pCordaCtrl || !m_bRecArmed) return;
  const auto* frame = reinterpret_cast<const _FRAME_INFO*>(info);
  if (video) m_pCordaCtrl->InputVideoData(streamId, data, len, frame, infoLen);
  else if (m_bRecAudio) m_pCordaCtrl->InputAudioData(streamId, data, len, frame, infoLen);
}

// The MP4 side of a frame, under the record lock. A file ends at the first
// key frame past its length (0: no length), so that the next one starts
// with that key frame and no frame is lost; a pause of the stream over kStreamGapMs (an
// outage, a reconnect) ends it at once, and the next file starts at the
// next key frame under the name of that moment.
void CStreamRecorder::WriteMp4Frame(bool video, const BYTE* data, long len, const _FRAME_INFO& info) {
  const long id = m_stream.RecordedStreamId();
  const int64_t now = m_clocks.ticks();
  const bool key = video && (info.nFlag & 1);
  const bool gap = m_nLastMp4Tick > 0 && now - m_nLastMp4Tick > kStreamGapMs;
  m_nLastMp4Tick = now;
  if (gap && !m_bMp4WaitKey) {
    WriteLog(6, "CRtspEvents: the stream paused, the MP4 file ends. StreamId=%ld", id);
    CloseRecordFile();
    m_bMp4WaitKey = 1;
  }
  long next = 1;
  if (m_bMp4WaitKey) {
    if (!key) return;
    m_bMp4WaitKey = 0;
    next = StartRecord(id, m_nRecDuration, m_nFileLength, m_szSavePath, m_nRecordType, m_nRecBufTime);
  } else if (key && m_nFileLength > 0 && now - m_nMp4OpenTick >= static_cast<int64_t>(m_nFileLength) * 1000) {
    CloseRecordFile();
    next = StartRecord(id, m_nRecDuration, m_nFileLength, m_szSavePath, m_nRecordType, m_nRecBufTime);
  }
  if (next <= 0 && !m_bRecordFailed) {
    // The next file could not be made (the folder is gone, the disk full):
    // the recording has ended, whatever the flag still says.
    WriteLog(3, "CRtspEvents: the next MP4 file cannot be created, the recording ends. StreamId=%ld", id);
    m_bRecordFailed = 1;
    return;
  }
  if (m_bRecordFailed || !m_pMP4Writer || !m_bRecording) return;
  if (m_pMP4Writer->WriteOneFrame(video ? 1 : 0, data, len, Mp4Timestamp(info), info.nFlag,
                                  video ? info.nPtsOffset : 0) == kMp4FileFailed) {
    // The disk refused the file: the recording has ended, and the scheduler
    // starts a new file once there is room again.
    WriteLog(3, "CRtspEvents: writing the MP4 file failed, the recording ends. StreamId=%ld", id);
    m_bRecordFailed = 1;
  }
}

// ------------------------------------------------------------------ the stream changes

bool CStreamRecorder::BreakForNewParams(long streamId, bool changed) {
  if (!m_bRecording || !changed) return false;
  WriteLog(6, "CRtspEvents::MediaRecv(): Stop record file, because the media param changed. FileId=%ld, StreamId=%ld",
           m_lFileId.load(), streamId);
  if (m_nRecordType == 1) {
    std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
    CloseMp4File();
  } else if (m_pCordaCtrl) {
    m_pCordaCtrl->StopRecord(m_lFileId);
    m_pCordaCtrl->EndStream(streamId);
  }
  return true;
}

void CStreamRecorder::ResumeWithNewParams(long streamId, bool broken) {
  if (broken) {
    // The file goes on with the new parameters (an MP4 file, like an AVI
    // file, cannot change them midway).
    long fileId = 0;
    if (m_nRecordType == 1) {
      std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
      fileId = OpenMp4File();
    } else if (m_pCordaCtrl) {
      fileId = BeginAviRecord(streamId, "CRtspEvents::MediaRecv()");
    }
    if (fileId > 0) {
      m_lFileId = fileId;
      WriteLog(6,
               "CRtspEvents::MediaRecv(): begin record file success, because the media param changed. FileId=%ld, "
               "StreamId=%ld",
               fileId, streamId);
    } else {
      m_bRecording = 0;
      m_stream.ShowRecordState(0);
      WriteLog(6,
               "CRtspEvents::MediaRecv(): begin record file failed, because the media param changed. FileId=%ld, "
               "StreamId=%ld",
               fileId, streamId);
    }
  }
  if (m_nRecordType != 1 && m_pCordaCtrl && m_nRecBufTime > 0) ArmPreRecord();
}

void CStreamRecorder::EndStream(long streamId) {
  if (m_pCordaCtrl) m_pCordaCtrl->EndStream(streamId);
}

// ------------------------------------------------------------------ strategy recording

void CStreamRecorder::GiveAviParams(long streamId, bool withAudio, bool defaultFrameRate) {
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};
  m_stream.WithMediaParams([&](_VIDEO_PARAM& v, _AUDIO_PARAM& a) {
    if (defaultFrameRate && v.nFrameRate == 0) v.nFrameRate = 25;
    video = v;
    audio = a;
  });
  m_pCordaCtrl->SetVideoParam(streamId, &video);
  if (withAudio) m_pCordaCtrl->SetAudioParam(streamId, &audio);
}

void CStreamRecorder::ArmPreRecord() {
  const long id = m_stream.RecordedStreamId();
  m_pCordaCtrl->BeginStream(id);
  m_pCordaCtrl->SetPreRecord(id, "", m_nRecBufTime, 0, 0);
  GiveAviParams(id, m_stream.StreamHasAudio() && m_bRecAudio, false);
}

void CStreamRecorder::SetStreamOptions(int preRecTime, int recAudio) {
  m_nRecBufTime = preRecTime;
  m_bRecAudio = recAudio;
}

int CStreamRecorder::SetRecAudio(int bRecAudio) {
  m_bRecAudio = bRecAudio;
  m_bRecArmed = 1;
  return 0;
}

int CStreamRecorder::SetPreRecTime(int seconds, int bRecAudio) {
  WriteLog(6, "CRtspEvents::SetPreRecTime(): m_nRecBufTime=%d", seconds);
  m_nRecBufTime = seconds;
  m_bRecAudio = bRecAudio;
  if (m_pCordaCtrl && seconds > 0) ArmPreRecord();
  return 0;
}

bool CStreamRecorder::MakeMp4FileName(const char* saveFolder, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = '\0';
  const std::tm tm = m_clocks.localTime();
  char name[64];
  std::snprintf(name, sizeof name, "%02d%02d%02d-%s-%d.mp4.tmp", tm.tm_hour, tm.tm_min, tm.tm_sec,
                (m_bRecAudio && m_stream.StreamHasAudio()) ? "av" : "vv", m_stream.RecordedStreamType());
  std::string path = saveFolder ? saveFolder : "";
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  // A path that does not fit is refused, never cut to another name.
  if (path.size() > 259 || path.size() >= outSize) {
    WriteLog(3, "CRtspEvents::MakeMp4FileName(): the record folder is too long, streamid=%ld",
             m_stream.RecordedStreamId());
    return false;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

long CStreamRecorder::OpenMp4File() {
  m_nMp4OpenTick = m_clocks.ticks();
  m_bMp4WaitKey = 0;  // the new file waits for its key frame itself
  if (!m_pMP4Writer || !MakeMp4FileName(m_szSavePath, m_szMp4File, sizeof m_szMp4File)) return 0;
  _VIDEO_PARAM video{};
  _AUDIO_PARAM audio{};
  bool withVideo = false, withAudio = false;
  const bool recAudio = m_stream.StreamHasAudio() && m_bRecAudio;
  m_stream.WithMediaParams([&](_VIDEO_PARAM& v, _AUDIO_PARAM& a) {
    withVideo = v.szCodec[0] && v.nWidth > 0 && v.nHeight > 0;
    withAudio = recAudio && a.szCodec[0];
    video = v;
    audio = a;
  });
  return m_pMP4Writer->OpenWrite(m_szMp4File, withVideo ? &video : nullptr, withAudio ? &audio : nullptr);
}

void CStreamRecorder::CloseMp4File() {
  if (!m_pMP4Writer || !m_szMp4File[0]) return;
  m_pMP4Writer->CloseFile();
  // A file the disk refused keeps its temporary name until it is finished.
  if (m_bRecordFailed) m_szMp4File[0] = '\0';
  else RenameTmpFile();
}

int CStreamRecorder::RenameTmpFile() {
  std::string tmp = m_szMp4File;
  const std::string suffix = ".tmp";
  if (tmp.size() <= suffix.size() || tmp.compare(tmp.size() - suffix.size(), suffix.size(), suffix) != 0) return -1;
  const std::string done = tmp.substr(0, tmp.size() - suffix.size());
  std::error_code ec;
  std::filesystem::rename(std::filesystem::u8path(kavo::GbkToUtf8(tmp)), std::filesystem::u8path(kavo::GbkToUtf8(done)),
                          ec);
  m_szMp4File[0] = '\0';
  return ec ? -1 : 0;
}

long CStreamRecorder::BeginAviRecord(long streamId, const char* logOrigin) {
  const long id = m_stream.RecordedStreamId();
  m_pCordaCtrl->BeginStream(id);
  const bool withAudio = m_bRecAudio && m_stream.StreamHasAudio();
  GiveAviParams(id, withAudio, true);
  WriteLog(6, "%s: Corda set video param and begin stream, streamid=%ld", logOrigin, id);
  if (withAudio) WriteLog(6, "%s: Corda set audio param and begin stream, streamid=%ld", logOrigin, id);
  return m_pCordaCtrl->StartRecord(streamId, m_szSavePath, m_nRecBufTime, m_nRecDuration, m_nFileLength,
                                   2 - m_stream.RecordedStreamType());
}

long CStreamRecorder::StartRecord(long streamId, int duration, int fileLength, const char* saveFolder, int recordType,
                                  int preRecTime) {
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  m_bMp4WaitKey = 0;
  m_bRecordFailed = 0;
  m_nRecordType = recordType;
  m_nRecDuration = duration;
  m_nRecBufTime = preRecTime;
  m_nFileLength = fileLength;
  if (saveFolder != m_szSavePath) kavo::CopyField(m_szSavePath, saveFolder ? saveFolder : "");
  long result = 0;
  if (recordType == 1) result = OpenMp4File();
  else if (m_pCordaCtrl) result = BeginAviRecord(streamId, "CRtspEvents::StartRecord()");
  if (result <= 0) return result;
  m_lFileId = result;
  m_bRecording = 1;
  m_stream.ShowRecordState(1);
  return result;
}

int CStreamRecorder::CloseRecordFile() {
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  if (m_nRecordType == 1) CloseMp4File();
  else if (m_pCordaCtrl) m_pCordaCtrl->StopRecord(m_lFileId);
  return 0;
}

int CStreamRecorder::StopRecord() {
  std::lock_guard<std::recursive_mutex> rec(m_csRecLock);
  m_bRecArmed = 0;
  m_bRecAudio = 0;
  m_bRecording = 0;
  m_nLastMp4Tick = 0;
  m_bMp4WaitKey = 0;
  if (m_nRecordType == 1) {
    CloseMp4File();
  } else if (m_pCordaCtrl) {
    m_pCordaCtrl->StopRecord(m_lFileId);
    if (m_nRecBufTime <= 0) m_pCordaCtrl->EndStream(m_stream.RecordedStreamId());
  }
  m_bRecordFailed = 0;
  m_stream.ShowRecordState(0);
  return 0;
}

// ------------------------------------------------------------------ operator recording

long CStreamRecorder::StartManualRecord(const char* saveFolder) {
  m_lManualFileId = 0;
  m_bManualFailed = 0;
  if (!m_pCordaCtrl) return 0;
  SetRecAudio(1);
  const long id = m_stream.RecordedStreamId();
  m_pCordaCtrl->BeginStream(id);
  const bool withAudio = m_stream.StreamHasAudio();
  GiveAviParams(id, withAudio, false);
  WriteLog(6, "CRtspEvents::StartManualRecord(): Corda set video param and begin stream, streamid=%ld", id);
  if (withAudio)
    WriteLog(6, "CRtspEvents::StartManualRecord(): Corda set audio param and begin stream, streamid=%ld", id);
  long result = m_pCordaCtrl->StartRecord(id, saveFolder ? saveFolder : "", 0, 2592000, 1800,
                                          2 - m_stream.RecordedStreamType());
  if (result <= 0) return result;
  m_lManualFileId = result;
  m_bManualRecord = 1;
  m_stream.ShowRecordState(1);
  return result;
}

int CStreamRecorder::StopManualRecord() {
  if (!m_pCordaCtrl || m_lManualFileId <= 0 || !m_bManualRecord) return 0;
  m_pCordaCtrl->StopRecord(m_lManualFileId);
  m_pCordaCtrl->EndStream(m_stream.RecordedStreamId());
  m_bManualRecord = 0;
  m_bManualFailed = 0;
  m_bRecArmed = 0;
  m_bRecAudio = 0;
  if (!m_bRecording) m_stream.ShowRecordState(0);
  return 0;
}
