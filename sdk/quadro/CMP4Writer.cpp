/*
 * Keeps at most one file open for recording, passes frames to it, and holds a list of earlier
 * files that are still finishing. Opening or closing retires the current file into that list, and
 * each retirement also clears out entries that are done. Reading a file back uses a separate
 * context, so it can go on beside a recording. One mutex covers both sides.
 */
#include "sdk/quadro/CMP4Writer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

#include "sdk/pulvex/BitstreamFilters.h"
#include "sdk/pulvex/FfmpegLog.h"
#include "sdk/pulvex/StreamParams.h"
#include "sdk/quadro/BitstreamFilters.h"
#include "sdk/quadro/CMp4FileMuxer.h"
#include "sys/TextCodec.h"

CMP4Writer::CMP4Writer() { kavo::InstallFfmpegLog(); }

CMP4Writer::~CMP4Writer() {
  std::lock_guard<std::mutex> g(m_lock);
  RetireFile();
  m_closing.clear();  // each waits for its queue and finishes its file
  CloseRead();
}

// The open file goes on finishing in the background; files that are done
// are let go of.
void CMP4Writer::RetireFile() {
  if (m_file) {
    m_file->CloseInBackground();
    m_closing.push_back(std::move(m_file));
  }
  // erase returns the next element, so the iterator advances only when nothing was removed.
  for (auto it = m_closing.begin(); it != m_closing.end();) it = (*it)->Closed() ? m_closing.erase(it) : it + 1;
}

long CMP4Writer::OpenWrite(const char* path, const _VIDEO_PARAM* video, const _AUDIO_PARAM* audio) {
  std::lock_guard<std::mutex> g(m_lock);
  // The previous file is retired before the new one is tried, so a failed open leaves no file open
  // and WriteOneFrame returns -1.
  RetireFile();
  auto file = std::make_unique<CMp4FileMuxer>(m_ticks);
  // Set before Open, so a hold already in force covers the new file from its first frame.
  file->Hold(m_hold);
  const long r = file->Open(path, video, audio);
  if (r > 0) m_file = std::move(file);
  return r;
}

long CMP4Writer::WriteOneFrame(int video, const unsigned char* data, long len, int64_t ts, long flag, int ptsOffsetMs) {
  std::lock_guard<std::mutex> g(m_lock);
  return m_file ? m_file->Queue(video, data, len, ts, flag, ptsOffsetMs) : -1;
}

long CMP4Writer::CloseFile() {
  std::lock_guard<std::mutex> g(m_lock);
  RetireFile();
  CloseRead();
  return 0;
}

void CMP4Writer::HoldWriters(bool on) {
  std::lock_guard<std::mutex> g(m_lock);
  m_hold = on;
  if (m_file) m_file->Hold(on);
  for (auto& f : m_closing) f->Hold(on);
}

void CMP4Writer::WaitWritten() {
  // The lock is kept during the whole wait, so other calls that take it, WriteOneFrame included,
  // block until the files are written.
  std::lock_guard<std::mutex> g(m_lock);
  if (m_file) m_file->Drain();
  m_closing.clear();  // waits for each to be finished
}

void CMP4Writer::CloseRead() {
  if (m_in) avformat_close_input(&m_in);
}

long CMP4Writer::OpenRead(const char* path, _VIDEO_PARAM* video, _AUDIO_PARAM* audio) {
  std::lock_guard<std::mutex> g(m_lock);
  CloseRead();
  // Cleared before anything can fail, so the caller sees zeros on error; an empty szCodec also
  // marks a parameter set as not filled yet, which lets the first usable stream of each kind win.
  if (video) std::memset(video, 0, sizeof *video);
  if (audio) std::memset(audio, 0, sizeof *audio);
  if (!path || !*path) return -1;
  if (avformat_open_input(&m_in, kavo::GbkToUtf8(path).c_str(), nullptr, nullptr) < 0) return -1;
  if (avformat_find_stream_info(m_in, nullptr) < 0) {
    CloseRead();
    return -1;
  }
  for (unsigned i = 0; i < m_in->nb_streams; ++i) {
    const AVStream* st = m_in->streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && video && !video->szCodec[0]) {
      const AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
      // Rounds to the nearest whole rate: 30000/1001 gives 30500/1001, so 30. A zero denominator
      // gives 0.
      const int fps = fr.den > 0 ? int((fr.num + fr.den / 2) / fr.den) : 0;
      kavo::FillVideoParam(par, fps,
                           kavo::ExtradataToAnnexB(par->codec_id, par->extradata,
                                                   size_t(std::max(par->extradata_size, 0))),
                           *video);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && audio && !audio->szCodec[0]) {
      kavo::FillAudioParam(par, *audio);
    }
  }
  return 0;
}

long CMP4Writer::GetAllTime(int* seconds) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!m_in || !seconds) return -1;
  // The duration is in microseconds and is rounded to whole seconds: 2500000 gives 3, 2499999
  // gives 2. An unknown duration is negative and gives 0.
  const int64_t d = m_in->duration;
  *seconds = d > 0 ? int((d + AV_TIME_BASE / 2) / AV_TIME_BASE) : 0;
  return 0;
}
