/*
 * Plays camera streams in plain players, with one reader thread per stream. The constructor lays
 * the players out on a grid widget, Open starts the streams, and the first parameter block that
 * MediaRecv gets for a stream opens its player and starts its thread. From then on Read moves
 * video from the client to the player until m_run goes false. The streams share one client,
 * m_ctrl, so the destructor joins the threads before closing it.
 */
#include "bench/support/BarePlayers.h"

#include <cmath>
#include <cstring>

namespace kavo::bench {

BarePlayers::BarePlayers(int n, int cellWidth, int cellHeight) {
  const int cols = static_cast<int>(std::ceil(std::sqrt(n)));
  // Rows are rounded up: 5 players in 3 columns need (5 + 2) / 3 = 2 rows.
  m_grid.resize(cols * cellWidth, ((n + cols - 1) / cols) * cellHeight);
  for (int i = 0; i < n; ++i) {
    // Held by pointer, so the addresses kept in m_byId and by the reader threads stay valid while
    // m_streams grows.
    auto s = std::make_unique<Stream>();
    s->player = new CFlowenCtrl(&m_grid);
    s->player->setGeometry((i % cols) * cellWidth, (i / cols) * cellHeight, cellWidth, cellHeight);
    m_streams.push_back(std::move(s));
  }
  m_grid.show();
  m_ctrl.Advise(this);
}

BarePlayers::~BarePlayers() {
  m_run = false;
  for (auto& s : m_streams)
    if (s->reader.joinable()) s->reader.join();
  m_ctrl.Unadvise(this);
  m_ctrl.Close();
  for (auto& s : m_streams)
    if (s->renderId) s->player->ClosePlayer(s->renderId);
}

void BarePlayers::Open(const std::vector<std::string>& urls) {
  if (urls.empty()) return;
  // The client raises its events on the UI thread, the thread that fills the map.
  for (size_t i = 0; i < m_streams.size(); ++i) {
    auto& s = m_streams[i];
    s->id = m_ctrl.AddStream(urls[i % urls.size()].c_str(), "", "", 1);
    m_byId[s->id] = s.get();
  }
}

std::vector<CFlowenCtrl*> BarePlayers::Players() const {
  std::vector<CFlowenCtrl*> out;
  for (const auto& s : m_streams) out.push_back(s->player);
  return out;
}

void BarePlayers::MediaRecv(long id, long type, const BYTE* block, long) {
  auto it = m_byId.find(id);
  // A nonzero renderId means the player is open. A second block must not start another thread, as
  // assigning to a joinable std::thread ends the program.
  if (it == m_byId.end() || type != kMediaTypeParam || it->second->renderId) return;
  Stream& s = *it->second;
  _MEDIA_PARAM p;
  std::memcpy(&p, block, sizeof p);
  s.renderId = s.player->OpenPlayer("TEST");
  s.player->SetBufferTick(300);
  s.player->SetBufferCount(10);
  s.player->SetupDecoder(kMediaVideo, s.renderId, reinterpret_cast<const BYTE*>(&p.video), sizeof p.video);
  // Set before the thread starts, since Read looks at it without a lock.
  s.audio = p.bHaveAudio != 0;
  m_ctrl.RegisterReader(id, id);
  s.reader = std::thread([this, &s] { Read(s); });
}

void BarePlayers::Read(Stream& s) {
  std::unique_ptr<BYTE[]> buffer(new BYTE[kFrameBufferSize]);
  BYTE* buf = buffer.get();
  while (m_run) {
    long len = kFrameBufferSize, infoLen = kFrameInfoSize;
    _FRAME_INFO info{};
    auto* pinfo = reinterpret_cast<BYTE*>(&info);
    if (m_ctrl.ReadVideoFrame(s.id, s.id, buf, &len, pinfo, &infoLen) == 0 && len > 0)
      s.player->InputData(kMediaVideo, s.renderId, buf, len, pinfo, infoLen);
    // The sound of a camera stream is read and left, as a window without
    // sound does: unread, it would hold the reader's queue full.
    len = kFrameBufferSize;
    infoLen = kFrameInfoSize;
    if (s.audio) m_ctrl.ReadAudioFrame(s.id, s.id, buf, &len, pinfo, &infoLen);
  }
}

}  // namespace kavo::bench
