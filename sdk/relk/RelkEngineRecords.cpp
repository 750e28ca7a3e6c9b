// The recordings traffic of the relay engine: peers' searches, replays and
// downloads handed to the message window and their answers routed back to
// the asking peer only; on the asking side the answers become blocks and
// the frames go to the three callbacks.
#include <cstring>

#include "sdk/relk/RelkEngine.h"
#include "sdk/relk/RelkEnginePeer.h"
#include "sdk/relk/RelkRecordWire.h"

namespace kavo::relk {

namespace {

// One row ties a message type to the exact body size it must have. An offset of 0 doubles as "no
// link field", so a block that began with its link could not be listed here.
struct RecordRequest {
  UINT msg;
  size_t size;
  size_t linkOffset;  // where the SDK writes the asking peer's link; 0 none
};

// A type missing here makes ForwardRecordRequest return false, and ForwardToWindow then tries its
// own table. The control rows carry no link offset because a control is matched to a stored
// session instead.
constexpr RecordRequest kRecordRequests[] = {
    {WM_RELK_REQ_REPLAY_SEARCH, sizeof(_RELK_SEARCH_REQ), offsetof(_RELK_SEARCH_REQ, nLink)},
    {WM_RELK_REQ_REPLAY_SEARCH_BYDATE, sizeof(_RELK_DATE_SEARCH_REQ), offsetof(_RELK_DATE_SEARCH_REQ, nLink)},
    {WM_RELK_REQ_REPLAY_START, sizeof(_RELK_FILE_REQ), offsetof(_RELK_FILE_REQ, nLink)},
    {WM_RELK_REQ_DLOAD_START, sizeof(_RELK_FILE_REQ), offsetof(_RELK_FILE_REQ, nLink)},
    {WM_RELK_REQ_REPLAY_START_BYDATE, sizeof(_RELK_DATE_REQ), offsetof(_RELK_DATE_REQ, nLink)},
    {WM_RELK_REQ_REPLAY_CONTROL, sizeof(_RELK_REPLAY_CTRL), 0},
    {WM_RELK_REQ_REPLAY_SEEK, sizeof(_RELK_REPLAY_CTRL), 0},
    {WM_RELK_REQ_REPLAY_SPEED, sizeof(_RELK_REPLAY_CTRL), 0},
    {WM_RELK_REQ_DLOAD_STOP, sizeof(_RELK_REPLAY_CTRL), 0},
    {WM_RELK_REQ_REPLAY_CONTROL_BYDATE, sizeof(_RELK_DATE_CTRL), 0},
    {WM_RELK_REQ_REPLAY_SEEK_BYDATE, sizeof(_RELK_DATE_CTRL), 0},
    {WM_RELK_REQ_REPLAY_SPEED_BYDATE, sizeof(_RELK_DATE_CTRL), 0},
};

// Rows for answers that OnRecordFrame copies whole into a block. The plain search answer is not
// among them: its text varies in length, so it has its own case there.
struct AnswerSpec {
  UINT msg;
  size_t size;
};
// Fixed answers the asking side turns into blocks.
constexpr AnswerSpec kRecordAnswers[] = {
    {WM_RELK_RSP_REPLAY_START, sizeof(_RELK_REPLAY_START_RSP)},
    {WM_RELK_REPLAY_STOPPED, sizeof(_RELK_FILE_NOTICE)},
    {WM_RELK_RSP_DLOAD_START, sizeof(_RELK_DLOAD_START_RSP)},
    {WM_RELK_DLOAD_STOPPED, sizeof(_RELK_FILE_NOTICE)},
    {WM_RELK_RSP_REPLAY_SEARCH_BYDATE, sizeof(_RELK_DATE_SEARCH_RSP)},
    {WM_RELK_REPLAY_STOPPED_BYDATE, sizeof(_RELK_DATE_NOTICE)},
};

const RecordRequest* FindRequest(uint16_t type) {
  for (const RecordRequest& r : kRecordRequests)
    if (r.msg == type) return &r;
  return nullptr;
}

// Bounded by the field's size, so a text that fills its field without an ending zero is still read
// within it.
std::string KeyText(const char* key, size_t size) { return std::string(key, strnlen(key, size)); }

}  // namespace

// The request's kind and the session it names, from a block whose texts
// are ended; false when the type is not a recordings request.
bool RelkEngine::DescribeRecordRequest(uint16_t type, const std::string& body, RecordAsk& out) {
  const RecordRequest* spec = FindRequest(type);
  // The copies below read whole structs out of the body, so the exact size has to be settled
  // first.
  if (!spec || body.size() != spec->size) return false;
  out = RecordAsk{};
  out.linkOffset = spec->linkOffset;
  const char* block = body.data();
  switch (type) {
    case WM_RELK_REQ_REPLAY_SEARCH:
    case WM_RELK_REQ_REPLAY_SEARCH_BYDATE: out.what = RecordAsk::Search; return true;
    case WM_RELK_REQ_REPLAY_START_BYDATE: {
      _RELK_DATE_REQ req;
      std::memcpy(&req, block, sizeof req);
      // Filled by position: reordering the fields of RecordAsk would silently change what is
      // stored. The whole struct is replaced, so linkOffset has to be given again.
      out = {RecordAsk::Start, SessionKind::Day, KeyText(req.szKey, sizeof req.szKey), req.nChannel, false,
             spec->linkOffset};
      return true;
    }
    case WM_RELK_REQ_REPLAY_START:
    case WM_RELK_REQ_DLOAD_START: {
      _RELK_FILE_REQ req;
      std::memcpy(&req, block, sizeof req);
      out.what = RecordAsk::Start;
      out.kind = type == WM_RELK_REQ_DLOAD_START ? SessionKind::Download : SessionKind::Replay;
      out.name = KeyText(req.szPath, sizeof req.szPath);
      return true;
    }
    // Only the control, seek, speed and download stop types get past the switch.
    default: break;
  }
  out.what = RecordAsk::Control;
  // Rests on the numbering of the messages: the by-date control types must stay at or above this
  // one and the by-file types below it, or the block is read as the wrong struct.
  const bool day = type >= WM_RELK_REQ_REPLAY_CONTROL_BYDATE;
  out.kind = day ? SessionKind::Day : type == WM_RELK_REQ_DLOAD_STOP ? SessionKind::Download : SessionKind::Replay;
  int value = 0;
  if (day) {
    _RELK_DATE_CTRL ctrl;
    std::memcpy(&ctrl, block, sizeof ctrl);
    out.name = KeyText(ctrl.szKey, sizeof ctrl.szKey);
    out.channel = ctrl.nChannel;
    value = ctrl.nValue;
  } else {
    _RELK_REPLAY_CTRL ctrl;
    std::memcpy(&ctrl, block, sizeof ctrl);
    out.name = KeyText(ctrl.szPath, sizeof ctrl.szPath);
    value = ctrl.nValue;
  }
  const bool control = type == WM_RELK_REQ_REPLAY_CONTROL || type == WM_RELK_REQ_REPLAY_CONTROL_BYDATE;
  // The value 5 means stop only in a control message. A seek whose nValue is 5 leaves stops false,
  // while a download stop sets it whatever its value.
  out.stops = type == WM_RELK_REQ_DLOAD_STOP || (control && value == 5);
  return true;
}

// True means the frame was dealt with, not that it succeeded: malformed, passed on and refused
// requests return true as well. Call it without m_mutex held, since it takes that lock itself.
bool RelkEngine::ForwardRecordRequest(uint32_t peerId, RelkFrame& frame, int hops) {
  const RecordRequest* spec = FindRequest(frame.type);
  if (!spec) return false;
  if (frame.body.size() != spec->size) return true;  // malformed: ignored
  if (TryForward(peerId, frame, hops)) return true;
  void* block = NewBlock(spec->size);
  std::memcpy(block, frame.body.data(), spec->size);
  // Done before the block is described, so that the name kept in the session is the same text the
  // window receives.
  TerminateRecordTexts(spec->msg, block);
  RecordAsk ask;
  DescribeRecordRequest(frame.type, std::string(static_cast<const char*>(block), spec->size), ask);
  // Whatever the peer sent in this field is overwritten with its real id, which AnswerPeer later
  // compares with the link it is given.
  if (ask.linkOffset) {
    const int32_t link = static_cast<int32_t>(peerId);
    std::memcpy(static_cast<char*>(block) + ask.linkOffset, &link, sizeof link);
  }
  LPARAM id = 0;
  if (ask.what == RecordAsk::Search) {
    // AddPending locks m_mutex itself, which is why the lock is taken inside the other branches
    // and not around all three. It gives 0 when the peer is gone or has too many requests waiting.
    id = AddPending(peerId, frame.id);
  } else if (ask.what == RecordAsk::Start) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int open = 0;
    // Replays, downloads and by-date sessions count together towards the limit. Counting and
    // adding happen under one lock, so two starts cannot both take the last place.
    for (const auto& [sid, s] : m_sessions) open += s.peer == peerId;
    if (open < kMaxSessionsPerPeer) {
      // Drawn from the same counter as AddPending, so an id never stands for both a search and a
      // session; AnswerPeer looks it up in both maps.
      id = m_nextRequest++;
      m_sessions[id] = Session{peerId, ask.kind, ask.name, ask.channel, frame.id};
    }
  } else {
    // A control names its session; only the asking peer's own sessions match,
    // and where a relaying server asks, the one its frame id names.
    const bool day = ask.kind == SessionKind::Day;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
      const Session& s = it->second;
      // A frame id of 0 matches on peer, kind and name alone, plus the channel for by-date
      // sessions. If several sessions fit, the first one met is taken.
      if (s.peer != peerId || s.kind != ask.kind || s.name != ask.name || (day && s.channel != ask.channel) ||
          (frame.id != 0 && s.frameId != frame.id))
        continue;
      // Copied before the erase below, which leaves both the iterator and s unusable.
      id = it->first;
      // A stopped session gets no notice any more: it is forgotten now.
      if (ask.stops) m_sessions.erase(it);
      break;
    }
  }
  if (!id) {
    FreeBlock(block);  // over a limit, or a session that is not the peer's
    return true;
  }
  Post(spec->msg, block, id);
  return true;
}

// Takes m_mutex, so OnPeerClosed calls it after releasing its own lock. The sessions are removed
// before the stops are posted, so a late answer for one of them finds nothing in AnswerPeer and is
// dropped.
void RelkEngine::StopPeerSessions(uint32_t peerId) {
  std::vector<std::pair<LPARAM, Session>> gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
      if (it->second.peer == peerId) {
        gone.emplace_back(it->first, it->second);
        it = m_sessions.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Told as the peer's own stop requests, so the window ends the threads.
  for (const auto& [id, s] : gone) {
    if (s.kind == SessionKind::Day) {
      auto* ctrl = static_cast<_RELK_DATE_CTRL*>(NewBlock(sizeof(_RELK_DATE_CTRL)));
      std::strncpy(ctrl->szKey, s.name.c_str(), sizeof ctrl->szKey - 1);
      ctrl->nChannel = s.channel;
      // The same value that DescribeRecordRequest reads as a stop.
      ctrl->nValue = 5;
      Post(WM_RELK_REQ_REPLAY_CONTROL_BYDATE, ctrl, id);
    } else {
      auto* ctrl = static_cast<_RELK_REPLAY_CTRL*>(NewBlock(sizeof(_RELK_REPLAY_CTRL)));
      std::strncpy(ctrl->szPath, s.name.c_str(), sizeof ctrl->szPath - 1);
      ctrl->nValue = 5;
      Post(s.kind == SessionKind::Download ? WM_RELK_REQ_DLOAD_STOP : WM_RELK_REQ_REPLAY_CONTROL, ctrl, id);
    }
  }
}

// A session's entry serves any number of answers until one comes with ends set, while a search's
// entry is used up by its first answer. A link that does not match returns before anything is
// erased, so the rightful peer's entry stays.
void RelkEngine::AnswerPeer(int link, LPARAM id, uint16_t type, const std::string& body, bool ends, bool droppable) {
  // Holding the link by shared pointer lets the send run after m_mutex is released, even if the
  // peer is removed in between.
  std::shared_ptr<RelkLink> peerLink;
  uint32_t frameId = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t peer = 0;
    auto session = m_sessions.find(id);
    auto pending = m_pending.find(id);
    if (session != m_sessions.end()) {
      peer = session->second.peer;
      if (static_cast<uint32_t>(link) != peer) return;  // never to another peer
      frameId = session->second.frameId;
      if (ends) m_sessions.erase(session);
    } else if (pending != m_pending.end()) {
      peer = pending->second.peer;
      if (static_cast<uint32_t>(link) != peer) return;
      frameId = pending->second.frameId;
      m_pending.erase(pending);
      auto p = m_peers.find(peer);
      // Undoes the increment made in AddPending; without it a peer would reach its limit after
      // enough answered searches.
      if (p != m_peers.end()) --p->second->pending;
    } else {
      return;  // an ended session or an answered search
    }
    auto p = m_peers.find(peer);
    // The peer may already be gone; by then its search entry, or its ended session, has been
    // cleared above.
    if (p == m_peers.end()) return;
    peerLink = p->second->link;
  }
  peerLink->Send(EncodeFrame(type, frameId, body), droppable);
}

bool RelkEngine::AskServer(intptr_t loginId, uint16_t type, const std::string& body) {
  return SendToServer(loginId, type, body);
}

// OnRecordFrame holds this mutex while a callback runs. Once a setter returns, the old callback is
// no longer running and will not be called again, but calling a setter from inside a callback
// would deadlock.
void RelkEngine::SetRealReplayCallback(RelkRealReplayCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_replayCallback = callback;
  m_replayUser = user;
}

void RelkEngine::SetReplayByDateCallback(RelkReplayByDateCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_dayCallback = callback;
  m_dayUser = user;
}

void RelkEngine::SetDownloadRealDataCallback(RelkDownloadDataCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(m_callbackMutex);
  m_downloadCallback = callback;
  m_downloadUser = user;
}

// True means the type belongs here, even when the body was malformed and dropped; false leaves the
// frame to the caller.
bool RelkEngine::OnRecordFrame(intptr_t /*loginId*/, RelkFrame& frame) {
  const std::string& body = frame.body;
  switch (frame.type) {
    case kReplayData: {
      ReplayData d;
      if (!ParseReplayData(body, d)) return true;
      std::lock_guard<std::mutex> lock(m_callbackMutex);
      // The info and path pointers lead into the local d, so the callback must copy whatever it
      // wants to keep after it returns.
      if (m_replayCallback)
        m_replayCallback(d.head.nMedia, reinterpret_cast<const BYTE*>(d.data), static_cast<int>(d.length), &d.head.info,
                         d.head.szPath, m_replayUser);
      return true;
    }
    case kReplayDateData: {
      DateData d;
      if (!ParseDateData(body, d)) return true;
      std::lock_guard<std::mutex> lock(m_callbackMutex);
      if (m_dayCallback)
        m_dayCallback(d.head.szKey, d.head.nChannel, d.head.nMedia, reinterpret_cast<const BYTE*>(d.data),
                      static_cast<int>(d.length), &d.head.info, d.hasVideo ? &d.video : nullptr,
                      d.hasAudio ? &d.audio : nullptr, d.head.nFirstFrame, d.head.nTotal, d.head.nStartSecond,
                      m_dayUser);
      return true;
    }
    case kDloadData: {
      DloadData d;
      if (!ParseDloadData(body, d)) return true;
      std::lock_guard<std::mutex> lock(m_callbackMutex);
      // The position handed over is the end of this piece, not its start: offset 4096 with 1024
      // bytes gives 5120, and the file's last byte brings it to ullTotal.
      if (m_downloadCallback)
        m_downloadCallback(reinterpret_cast<const BYTE*>(d.data), static_cast<int>(d.length),
                           d.head.ullOffset + d.length, d.head.ullTotal, d.head.szPath, m_downloadUser);
      return true;
    }
    case WM_RELK_RSP_REPLAY_SEARCH: {
      SearchAnswer a;
      if (!ParseSearchAnswer(body, a)) return true;
      auto* rsp = static_cast<_RELK_SEARCH_RSP*>(NewBlock(sizeof(_RELK_SEARCH_RSP)));
      std::memcpy(rsp->szKey, a.head.szKey, sizeof rsp->szKey);
      // Narrowed to 0 or 1. A result of 0 with no text becomes 1, and the count is then 0 even if
      // the head claimed 12; a negative count also becomes 0.
      rsp->nResult = a.head.nResult == 0 && a.textLength > 0 ? 0 : 1;
      rsp->nStream = a.head.nStream;
      rsp->nSource = a.head.nSource;
      rsp->nCount = rsp->nResult == 0 && a.head.nCount > 0 ? a.head.nCount : 0;
      if (rsp->nResult == 0) {
        // One byte more than the text is requested and not written here, so the ending zero has to
        // come from NewBlock.
        rsp->pText = static_cast<char*>(NewBlock(a.textLength + 1));
        std::memcpy(rsp->pText, a.text, a.textLength);
      }
      Post(WM_RELK_RSP_REPLAY_SEARCH, rsp, 0);
      return true;
    }
    default: break;
  }
  for (const AnswerSpec& spec : kRecordAnswers) {
    if (spec.msg != frame.type) continue;
    // A wrong size is swallowed, not reported as an unknown type.
    if (body.size() != spec.size) return true;
    void* block = NewBlock(spec.size);
    std::memcpy(block, body.data(), spec.size);
    TerminateRecordTexts(spec.msg, block);
    Post(spec.msg, block, 0);
    return true;
  }
  return false;
}

}  // namespace kavo::relk
