/*
 * Acts as the device end of the control protocol and the LAN search for one simulated device, on
 * non-blocking sockets. Bind opens the sockets, Accept turns pending clients into CSimConnection
 * objects, and those call back here for logins, commands and files. Nothing here waits: a reboot
 * or an alarm is a deadline that NextDeadline reports and OnTimer carries out. A network change
 * runs from OnSearchDatagram through OnTunnel to DoDeviceRequest, which only marks the move;
 * AfterReply must be called once the answer has left, and rebinds then. Requests alter m_cfg,
 * while m_factory keeps the settings a restore returns to.
 */
#include "tools/devsim/SimDevice.h"
#include "tools/devsim/SimClock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

#include "sdk/findra/FactoryLogin.h"
#include "sdk/mirtel/DecoderCommands.h"
#include "sys/TextCodec.h"
#include "tools/nvrsim/NvrControl.h"

using namespace mirtel;

namespace {

// Tap tests the size before it appends, so the last piece may carry the buffer past this bound.
constexpr size_t kMaxTap = 8 * 1024 * 1024;
constexpr int kFilesPerPage = 20;

// Takes dotted IPv4 only; a host name or an empty address gives false. The structure is cleared
// and the port filled in either way.
bool ParseAddress(const std::string& address, sockaddr_in& sa, int port) {
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  return inet_pton(AF_INET, address.c_str(), &sa.sin_addr) == 1;
}

// Compares text, so the whole 127.x.x.x range counts; whether the rest is an address is left to
// ParseAddress.
bool IsLoopback(const std::string& address) { return address.compare(0, 4, "127.") == 0; }

// Asks the kernel, because a configured port of 0 lets it choose one. The zeroed structure makes
// the result 0 if the query fails.
int BoundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return ntohs(sa.sin_port);
}

// The cast matters for bytes above 127: a negative char passed to isalpha is undefined. Digits do
// not count as name characters.
bool IsNameChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Attribute values (name="value") of a one-element request text, in one
// linear pass; the first kMaxAttributes only.
std::map<std::string, std::string> Attributes(const std::string& text) {
  constexpr size_t kMaxAttributes = 64;
  std::map<std::string, std::string> out;
  size_t i = 0;
  // The bound counts distinct names, since a repeated name overwrites its earlier value and does
  // not grow the map.
  while (i < text.size() && out.size() < kMaxAttributes) {
    if (!IsNameChar(text[i])) {
      ++i;
      continue;
    }
    size_t nameStart = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    size_t nameEnd = i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    // Going on without a step is fine because i already stands past the name. In <X Page="2"> the
    // X is followed by P rather than '=', so it is dropped and the scan resumes at Page.
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '"') continue;
    size_t close = text.find('"', i + 1);
    // An unterminated value ends the scan, and the attributes read before it are kept.
    if (close == std::string::npos) break;
    out[text.substr(nameStart, nameEnd - nameStart)] = text.substr(i + 1, close - i - 1);
    i = close + 1;
  }
  return out;
}

bool AllDigits(const std::string& text, size_t at, size_t n) {
  // Must come first: it keeps the loop below inside the text.
  if (text.size() < at + n) return false;
  for (size_t i = at; i < at + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The index of "/mnt/sd/record/YYYYMMDD/HHMM00-av.avi" (six a hour), or -1.
int RecordingIndex(const std::string& path) {
  static const std::string head = "/mnt/sd/record/", tail = "00-av.avi";
  // 15 + 8 + 1 + 4 + 9 = 37 characters. Testing the exact length first keeps the fixed offsets
  // below within the path.
  const size_t length = head.size() + 8 + 1 + 4 + tail.size();
  if (path.size() != length || path.compare(0, head.size(), head) != 0 || !AllDigits(path, head.size(), 8) ||
      path[head.size() + 8] != '/' || !AllDigits(path, head.size() + 9, 4) ||
      path.compare(head.size() + 13, tail.size(), tail) != 0)
    return -1;
  int hour = std::atoi(path.substr(head.size() + 9, 2).c_str());
  int minute = std::atoi(path.substr(head.size() + 11, 2).c_str());
  // The inverse of the name built in FileListText: ".../073000-av.avi" gives 7 * 6 + 30 / 10 = 45.
  // The day is not part of the index, so the same time on two days yields the same number.
  return hour * 6 + minute / 10;
}

// Seconds since 1970 of "YYYYMMDDhhmmss" (local time); -1 when malformed.
long long ParseStamp(const std::string& text) {
  // Rejecting all but 14 digits here is what keeps the std::stoi calls below from throwing.
  if (text.size() != 14 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  std::tm tm{};
  tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(text.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(text.substr(6, 2));
  tm.tm_hour = std::stoi(text.substr(8, 2));
  tm.tm_min = std::stoi(text.substr(10, 2));
  tm.tm_sec = std::stoi(text.substr(12, 2));
  // Lets mktime work out whether daylight saving applies. It also normalises fields out of range,
  // so 20240231 is read as March 2 and not refused.
  tm.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&tm));
}

std::string Pattern(size_t size, char seed) {
  std::string out(size, '\0');
  // The bytes repeat every 251, which does not divide a power of two: 1024 % 251 is 20, so
  // neighbouring 1024-byte blocks differ and a misplaced block shows up in a comparison.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i % 251);
  return out;
}

// Other types give an empty text. RaiseAlarm falls back on this only when its caller passes no
// text.
const char* AlarmText(int type) {
  switch (type) {
    case 14: return "Motion Detect";
    case 15: return "Alarm input high to low";
    case 16: return "Alarm input low to high";
  }
  return "";
}

// Deduces the array's size from the field itself; a plain pointer does not compile here.
template <size_t N>
void Put(char (&field)[N], const std::string& value) {
  kavo::CopyField(field, value);
}

}  // namespace

// m_factory is copied from m_cfg, as config has been moved from by then. This relies on m_cfg
// being declared before m_factory. No socket is opened until Bind.
CSimDevice::CSimDevice(SimDeviceConfig config, CSimJournal& journal, std::string* wireTap, SSL_CTX* tls)
    : m_cfg(std::move(config)), m_factory(m_cfg), m_journal(journal), m_wireTap(wireTap), m_tls(tls) {
  m_clockOffset = m_cfg.clockOffset;
  m_loopbackOnly = IsLoopback(m_cfg.address);
  m_nonce = MakeNonce();
  m_nextAlarm = Clock::now() + std::chrono::seconds(std::max(1, m_cfg.alarmEvery));
  if (!m_cfg.recordFolder.empty()) m_recorder = std::make_unique<CSimRecorder>(m_cfg.recordFolder);
  // The callback holds the journal and a copy of the name instead of this device, so the decoder's
  // worker thread never reads m_cfg while a request is changing it.
  if (m_cfg.kind == "decoder")
    m_decoder = std::make_unique<CSimDecoder>(
        [&journal = m_journal, name = m_cfg.name](const std::string& line) { journal.Add(name + " " + line); });
}

// Drops the connections while the other members still exist, since each connection refers back to
// this device.
CSimDevice::~CSimDevice() { Unbind(); }

// True does not mean the device is listening: an unreachable address is journaled and opens no
// sockets, yet is no error. False is kept for a listener that could not be set up, and everything
// opened so far is closed then.
bool CSimDevice::Bind(int searchPort, std::string* error) {
  sockaddr_in sa;
  // A port bound earlier wins over the configured one, so a device that was given any free port
  // comes back on the same one after a reboot or an address change.
  if (!ParseAddress(m_cfg.address, sa, m_controlPort ? m_controlPort : m_cfg.port) ||
      (m_loopbackOnly && !IsLoopback(m_cfg.address))) {
    Journal("unreachable at " + m_cfg.address);
    return true;
  }
  int on = 1;
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Without this, connections of the previous run lingering in TIME_WAIT could make the rebind
  // after a reboot fail.
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(m_listenFd, 16) != 0) {
    // The message is built before Unbind, whose close calls could change errno.
    if (error) *error = m_cfg.name + ": cannot listen on " + m_cfg.address + ": " + std::strerror(errno);
    Unbind();
    return false;
  }
  m_controlPort = BoundPort(m_listenFd);
  if (m_cfg.live && !BindVideo(sa, error)) {
    Unbind();
    return false;
  }
  sa.sin_port = htons(static_cast<uint16_t>(searchPort));
  m_searchFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (bind(m_searchFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(m_searchFd);  // another device of the address has it
    m_searchFd = -1;
  }
  // Answers leave from the device's own address, the one they claim.
  sa.sin_port = 0;
  // Only an alias of one of the two sockets that Unbind closes; closing it as well would close a
  // descriptor twice.
  m_answerFd = m_searchFd;
  // With the search port taken, answers go out from a free port of the same address. If that fails
  // too, the descriptor stays -1 and Bind still succeeds.
  if (m_answerFd < 0) {
    m_ownAnswerFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_ownAnswerFd >= 0 && bind(m_ownAnswerFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      close(m_ownAnswerFd);
      m_ownAnswerFd = -1;
    }
    m_answerFd = m_ownAnswerFd;
  }
  return true;
}

// Takes the address by value, so the port set here does not reach the caller's copy. On failure
// the socket is left for Bind to close through Unbind.
bool CSimDevice::BindVideo(sockaddr_in sa, std::string* error) {
  int on = 1;
  sa.sin_port = htons(static_cast<uint16_t>(m_videoPort ? m_videoPort : m_cfg.videoPort));
  m_videoFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  setsockopt(m_videoFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(m_videoFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(m_videoFd, 16) != 0) {
    if (error) *error = m_cfg.name + ": cannot listen for streams on " + m_cfg.address + ": " + std::strerror(errno);
    return false;
  }
  m_videoPort = BoundPort(m_videoFd);
  // SearchAnswer reads the port from m_cfg. A restore puts the factory value back there, and the
  // rebind that follows corrects it here.
  m_cfg.videoPort = m_videoPort;  // the port the device reports
  return true;
}

void CSimDevice::TalkAudioReceived(const std::string& bytes) {
  constexpr size_t kKeep = 1 << 20;
  // Journaled once per device: after the first bytes the buffer is trimmed but not emptied.
  if (m_talkAudio.empty() && !bytes.empty()) Journal("talk audio");
  m_talkAudio += bytes.substr(0, kKeep);
  // Drops the oldest bytes: with 1048576 held and 4096 more arriving, the first 4096 go.
  if (m_talkAudio.size() > kKeep) m_talkAudio.erase(0, m_talkAudio.size() - kKeep);
}

// May be called repeatedly or after a half-finished Bind, as closed descriptors become -1. The
// port numbers are kept on purpose for the next Bind, and the recorder SDK loses its connections
// but lives on.
void CSimDevice::Unbind() {
  m_conns.clear();
  if (m_recorderSdk) m_recorderSdk->DropConnections();
  if (m_listenFd >= 0) close(m_listenFd);
  if (m_videoFd >= 0) close(m_videoFd);
  m_videoFd = -1;
  if (m_searchFd >= 0) close(m_searchFd);
  if (m_ownAnswerFd >= 0) close(m_ownAnswerFd);
  m_listenFd = m_searchFd = m_ownAnswerFd = m_answerFd = -1;
}

// Serves both listeners; a negative listenFd means the control one. It loops until accept4 has
// nothing more, which ends the loop because the listeners are non-blocking.
void CSimDevice::Accept(Clock::time_point now, int listenFd) {
  for (;;) {
    int fd = accept4(listenFd < 0 ? m_listenFd : listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    Journal("connect");
    m_conns.push_back(std::make_unique<CSimConnection>(*this, fd, m_tls, now));
  }
}

// The recorder is started by the first session that asks for it and reused by later ones. On
// false, neither the descriptor nor the TLS stream has been touched, so the connection can carry
// on with them.
bool CSimDevice::AdoptRecorderSession(int fd, std::unique_ptr<mirtel::TlsStream>& tls) {
  if (!m_cfg.recorder) return false;
  if (!m_recorderSdk) {
    NvrSimOptions options;
    options.channels = m_cfg.channels > 0 ? m_cfg.channels : 4;
    options.user = m_cfg.user;
    options.password = m_cfg.recorderPassword.empty() ? m_cfg.password : m_cfg.recorderPassword;
    options.impostor = m_cfg.recorderImpostor;
    auto sdk = std::make_unique<CNvrSim>(options);
    std::string error;
    if (!sdk->Start(&error)) {
      Journal("recorder SDK not started: " + error);
      return false;
    }
    // The faults are separated by commas, and blanks before each are skipped. One that is not
    // understood is journaled and the rest are still applied.
    std::istringstream faults(m_cfg.recorderFaults);
    for (std::string line; std::getline(faults >> std::ws, line, ',');)
      if (!ApplyNvrControl(*sdk, line, &error)) Journal("recorder fault not understood: " + error);
    sdk->SetHangLogin(m_cfg.recorderHangLogin);
    // Stored only after a successful start, so a failed one is tried again with the next session.
    m_recorderSdk = std::move(sdk);
  }
  Journal("recorder SDK session");
  m_recorderSdk->Adopt(fd, std::move(tls));
  return true;
}

// Destroys closed connections and shifts the others, so it must not run while something walks
// Connections().
void CSimDevice::Reap() {
  m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](auto& c) { return c->Closed(); }), m_conns.end());
}

void CSimDevice::SetPowered(bool on, int searchPort) {
  // Without this a second power on would run Bind over open sockets and lose their descriptors.
  if (on == m_powered) return;
  m_powered = on;
  if (on) {
    std::string error;
    // A failed Bind is only journaled: the device then counts as powered but has no listener.
    if (!Bind(searchPort, &error)) Journal(error);
  } else {
    Unbind();
  }
  Journal(on ? "power on" : "power off");
}

// Unlike Unbind, this leaves the listeners open, so clients can reconnect at once.
void CSimDevice::DropConnections() {
  m_conns.clear();
  Journal("connections dropped");
}

void CSimDevice::OnTimer(Clock::time_point now, int searchPort) {
  // Off is handled before on, so a timer that comes late for both still ends with the device
  // running.
  if (now >= m_powerOffAt) {
    m_powerOffAt = Clock::time_point::max();
    SetPowered(false, searchPort);
  }
  if (now >= m_powerOnAt) {
    m_powerOnAt = Clock::time_point::max();
    SetPowered(true, searchPort);
  }
  if (m_cfg.alarmEvery > 0 && now >= m_nextAlarm) {
    // Counted from now and not from the missed deadline, so a late timer raises one alarm instead
    // of a burst. It moves on even while powered off; otherwise NextDeadline would stay in the
    // past.
    m_nextAlarm = now + std::chrono::seconds(m_cfg.alarmEvery);
    if (m_powered) RaiseAlarm(14, 0, "");
  }
}

CSimDevice::Clock::time_point CSimDevice::NextDeadline() const {
  auto t = std::min(m_powerOffAt, m_powerOnAt);
  // The same condition as in OnTimer: without it a deadline that is never served would keep waking
  // the caller.
  if (m_cfg.alarmEvery > 0) t = std::min(t, m_nextAlarm);
  for (auto& c : m_conns) t = std::min(t, c->NextDeadline());
  return t;
}

void CSimDevice::Journal(const std::string& what) { m_journal.Add(m_cfg.name + " " + what); }

void CSimDevice::Tap(const char* data, size_t n) {
  if (m_wireTap && m_wireTap->size() < kMaxTap) m_wireTap->append(data, n);
}

// An impostor accepts any user and proof. It gives itself away only in its own proof, for which
// ProvedPassword supplies an empty password.
bool CSimDevice::CheckLogin(const std::string& user, const std::string& expected, const std::string& proof) {
  ++m_loginAttempts;
  bool ok = m_cfg.impostor || (user == m_cfg.user && SameSecret(proof, expected));
  Journal((ok ? "login ok user=" : "login refused user=") + user);
  return ok;
}

void CSimDevice::OnLoggedIn(CSimConnection& conn) {
  if (!m_cfg.IsNvr()) return;
  conn.Push(Pack(Status{26, std::to_string(m_cfg.channels)}));
  // One character per channel, '1' for online and '0' for offline, as SetChannelState writes them.
  conn.Push(Pack(Status{27, m_cfg.channelStates}));
}

void CSimDevice::PushAll(const std::string& frame) {
  for (auto& c : m_conns) c->Push(frame);
}

AuxReply CSimDevice::HandleAux(const AuxRequest& req, Clock::time_point now) {
  Journal("aux " + req.msgType + " " + std::to_string(req.code) + " flag=" + std::to_string(req.flag) +
          " body=" + req.body);
  // Starts as a success that echoes the request's code; the cases below set result to 1 to refuse.
  AuxReply reply{0, req.code, ""};
  // Configuration messages are acknowledged whatever their code, and nothing is stored.
  if (req.msgType == "SYSTEM_CONFIG_SET_MESSAGE") return reply;
  // A missing attribute gives an empty name, which matches none of the disks, so 1017 and 1018
  // then answer 1.
  std::string disk = Attributes(req.body)["DevName"];
  switch (req.code) {
    case 1012: reply.text = SystemInfoText(); break;
    case 1014: reply.text = StorageInfoText(); break;
    case 1002: m_ptz.Clear(); break;
    case 1005: reply.result = SetClockFromRequest(req.body) ? 0 : 1; break;
    case 1007: Reboot(now); break;
    case 1017: reply.result = FormatStorage(disk) ? 0 : 1; break;
    case 1018: reply.result = HasStorage(disk) ? 0 : 1; break;
    case 1021: reply.text = FileListText(req.body); break;
    case 3001:
      if (req.msgType != "NVR_REPLAY_MESSAGE" || !m_cfg.IsNvr()) reply.result = 1;
      else reply.text = DayMapText(req.body);
      break;
    case mirtel::kCmdDecoderPlayList:
    case mirtel::kCmdDecoderStop: reply.result = HandleDecoder(req); break;
    default: reply.result = 1;
  }
  return reply;
}

// Returns the reply's result, 0 for done and 1 for refused. A device of another kind or a wrong
// flag is refused before the code is looked at.
int CSimDevice::HandleDecoder(const AuxRequest& req) {
  if (!m_decoder || req.flag != mirtel::kDecoderFlag) return 1;
  if (req.code == mirtel::kCmdDecoderStop) {
    m_decoder->Stop();
    return 0;
  }
  return m_decoder->Play(req.body) ? 0 : 1;
}

std::vector<SimPlayScheme> CSimDevice::DecoderPlayList() const {
  return m_decoder ? m_decoder->PlayList() : std::vector<SimPlayScheme>{};
}

bool CSimDevice::HandlePtz(const std::string& text, std::string& reply) {
  Journal("ptz " + text);
  return m_ptz.Handle(text, reply);
}

// Only the distance to the host's clock is stored, so the device's time keeps running: set to 1600
// when the host is at 1000, the offset is 600, and at host time 1010 the device says 1610.
int64_t CSimDevice::DeviceClock() const { return static_cast<int64_t>(std::time(nullptr)) + m_clockOffset; }

bool CSimDevice::SetClockFromRequest(const std::string& body) {
  auto attrs = Attributes(body);
  int64_t utc = 0;
  // A malformed or missing time leaves the clock as it was.
  if (!DeviceSecondsFromSetTime(attrs["Time"], attrs["TimeZone"], &utc)) return false;
  SetDeviceClock(utc);
  Journal("clock set, " + std::to_string(m_clockOffset) + " s from the host");
  return true;
}

void CSimDevice::SetDeviceClock(int64_t seconds) { m_clockOffset = seconds - static_cast<int64_t>(std::time(nullptr)); }

std::string CSimDevice::SystemInfoText() const {
  return "<RESPONSE_PARAM FileSystemVersion=\"" + m_cfg.version + "\" />";
}

std::string CSimDevice::StorageInfoText() const {
  std::string text = "<RESPONSE_PARAM>";
  for (const SimStorage& s : m_storage) {
    // Adding half the total rounds to the nearest percent: 1200 of 30436 is 3.94 and gives 4,
    // where plain division gives 3. A total of 0 reports 0 and avoids dividing by it.
    const int percent = s.total > 0 ? (s.used * 100 + s.total / 2) / s.total : 0;
    text += "<STORAGE DevName=\"" + s.name + "\" Mounted=\"" + (s.mounted ? "1" : "0") + "\" Total=\"" +
            std::to_string(s.total) + "\" Used=\"" + std::to_string(s.used) + "\" Free=\"" +
            std::to_string(s.total - s.used) + "\" Percent=\"" + std::to_string(percent) + "\" />";
  }
  return text + "</RESPONSE_PARAM>";
}

bool CSimDevice::FormatStorage(const std::string& disk) {
  for (SimStorage& s : m_storage)
    if (s.name == disk) s.used = 0;
  // Goes by the name alone, so formatting a disk that is not mounted succeeds too.
  return HasStorage(disk);
}

bool CSimDevice::HasStorage(const std::string& disk) const {
  for (const SimStorage& s : m_storage)
    if (s.name == disk) return true;
  return false;
}

// The device's recordings: cfg.records files ten minutes apart from the
// start of the asked day, 20 to a page.
std::string CSimDevice::FileListText(const std::string& request) const {
  auto attrs = Attributes(request);
  if (m_recorder) return m_recorder->FileListText(attrs["Page"]);
  std::string day = attrs["StartTime"].substr(0, 8);
  if (day.size() != 8) day = "20240101";
  // A missing or unreadable page counts as page 0, and a negative one is raised to it.
  int page = std::max(0, std::atoi(attrs["Page"].c_str()));
  // A day has 24 * 6 = 144 ten-minute files; more would produce hours past 23.
  int count = std::min(m_cfg.records, 144);
  std::string text = "<RESPONSE_PARAM FileCount=\"" + std::to_string(count) + "\">";
  // With 45 files, page 1 lists 20 to 39, page 2 lists 40 to 44, and page 3 is empty but still
  // reports a FileCount of 45.
  for (int i = page * kFilesPerPage; i < count && i < (page + 1) * kFilesPerPage; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "/mnt/sd/record/%s/%02d%02d00-av.avi", day.c_str(), i / 6, i % 6 * 10);
    std::string content;
    // The content is generated just to measure it, so the listed length agrees with what a
    // download delivers.
    FileContent(name, content);
    text += "<RECORD_FILE FilePath=\"" + std::string(name) + "\" FileLength=\"" + std::to_string(content.size()) +
            "\" />";
  }
  return text + "</RESPONSE_PARAM>";
}

std::string CSimDevice::DayMapText(const std::string& request) const {
  auto attrs = Attributes(request);
  int channel = std::atoi(attrs["ChannelId"].c_str());
  if (m_recorder && channel >= 0 && channel <= m_cfg.channels)
    return "<RESPONSE_PARAM ChannelId=\"" + std::to_string(channel) + "\" Stream=\"" + m_recorder->DayMap() + "\" />";
  // One letter per minute of the day. For an accepted channel, minutes 480 to 719 (08:00 to 12:00)
  // become 'A' and 840 to 869 (14:00 to 14:30) become 'B'; a channel out of range keeps 'C'
  // throughout.
  std::string map(1440, 'C');
  if (channel >= 0 && channel <= m_cfg.channels) {
    std::fill(map.begin() + 8 * 60, map.begin() + 12 * 60, 'A');
    std::fill(map.begin() + 14 * 60, map.begin() + 14 * 60 + 30, 'B');
  }
  return "<RESPONSE_PARAM ChannelId=\"" + std::to_string(channel) + "\" Stream=\"" + map + "\" />";
}

bool CSimDevice::FileContent(const std::string& path, std::string& content) const {
  // Tested before the recorder, so the configuration file is offered with a record folder as well.
  if (path == "/mnt/nand/config.xml") {
    content = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<Config Model=\"" + m_cfg.model + "\" Serial=\"" +
              m_cfg.serial + "\" Version=\"" + m_cfg.version + "\" />\n";
    return true;
  }
  if (m_recorder) return m_recorder->FileContent(path, content);
  int index = RecordingIndex(path);
  if (index < 0) return false;
  // Size and first byte both follow from the index, so files of different times can be told apart:
  // index 45 gives 65536 + 46080 = 111616 bytes.
  content = Pattern(64 * 1024 + static_cast<size_t>(index) * 1024, static_cast<char>(index));
  return true;
}

std::string CSimDevice::RecordingBetween(const std::string& start, const std::string& end) const {
  long long from = ParseStamp(start), to = ParseStamp(end);
  // Also catches a malformed end: its -1 lies below any valid start.
  if (from < 0 || to <= from) return {};
  if (m_recorder) return m_recorder->RecordingBetween(from, to);
  // 200 bytes for each second, so a minute gives 12000; the 1 MB limit is reached after about 87
  // minutes.
  return Pattern(static_cast<size_t>(std::min<long long>((to - from) * 200, 1024 * 1024)), 'R');
}

std::shared_ptr<const std::vector<SimFrame>> CSimDevice::ReplayFrames(const std::string& path) const {
  return m_recorder ? m_recorder->Frames(path) : nullptr;
}

void CSimDevice::UploadDone(int kind, const std::string& name, Clock::time_point now) {
  if (kind != 1) {
    Journal("configuration stored from " + name);
    return;
  }
  // Has to precede the power off, which destroys the connections this goes to.
  PushAll(Pack(AuxReply{0, 1009, ""}));  // the upgrade went through; the device restarts
  Reboot(now);
}

// Only sets deadlines, because the caller may be serving a connection that a power off would
// destroy. The 200 ms give the reply time to leave; with rebootMs at 3000 the device is back 3200
// ms from now.
void CSimDevice::Reboot(Clock::time_point now) {
  Journal("reboot");
  m_powerOffAt = now + std::chrono::milliseconds(200);
  m_powerOnAt = m_powerOffAt + std::chrono::milliseconds(m_cfg.rebootMs);
}

void CSimDevice::RaiseAlarm(int type, int channel, const std::string& text) {
  _DEV_ALARM_INFO info{};
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // A negative channel means an alarm of the device itself, sent with flag 0 and channel 0.
  info.nChannelFlag = channel >= 0 ? 1 : 0;
  info.nChannel = channel >= 0 ? channel : 0;
  info.nYear = tm.tm_year + 1900;
  info.nMonth = tm.tm_mon + 1;
  info.nDay = tm.tm_mday;
  info.nDayOfWeek = tm.tm_wday;
  info.nHour = tm.tm_hour;
  info.nMinute = tm.tm_min;
  info.nSecond = tm.tm_sec;
  info.nAlarmType = type;
  info.nState = 1;
  Put(info.szText, text.empty() ? std::string(AlarmText(type)) : text);
  // The structure's bytes are the message, so its layout is the wire format, and fields not set
  // above go out as zero.
  PushAll(Pack(Alarm{std::string(reinterpret_cast<const char*>(&info), sizeof info)}));
  Journal("alarm type=" + std::to_string(type) + " ch=" + std::to_string(channel));
}

void CSimDevice::SetChannelState(int channel, bool online) {
  if (channel < 1 || channel > m_cfg.channels) return;
  // Channels count from 1 and characters from 0. This relies on channelStates holding a character
  // for each channel.
  m_cfg.channelStates[static_cast<size_t>(channel - 1)] = online ? '1' : '0';
  PushAll(Pack(Status{27, m_cfg.channelStates}));
  Journal("channel " + std::to_string(channel) + (online ? " online" : " offline"));
}

bool CSimDevice::AnswerAllowed(const sockaddr_in& to, uint8_t type) {
  if (type != findra::kSearch && type != findra::kTunnel) return true;  // small results
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  // Tunnels have a limit of their own, twice as high, so the several datagrams of a TLS handshake
  // do not use up the allowance for searches.
  findra::SenderRateLimit& limit = type == findra::kSearch ? m_answerLimit : m_tunnelLimit;
  if (limit.Allow(to.sin_addr.s_addr, to.sin_port, ms)) return true;
  Journal("search answer to a busy sender held back");
  return false;
}

void CSimDevice::SendStatus(int type, const std::string& text) {
  PushAll(Pack(Status{type, text}));
  Journal("status " + std::to_string(type) + " sent");
}

findra::Answer CSimDevice::SearchAnswer() const {
  findra::Answer a;
  a.factoryLogin = findra::IsFactoryLogin(m_cfg.user, m_cfg.password) ? 1 : 0;
  // The client must work this challenge into its proof; DoDeviceRequest checks against it.
  a.nonce = m_nonce;
  _FINDRA_DEV_INFO& b = a.block;
  Put(b.szSerial, m_cfg.serial);
  Put(b.szModel, m_cfg.model);
  Put(b.szStatus, m_powered ? "Normal" : "");
  b.nAuth = 1;
  int control = m_controlPort ? m_controlPort : m_cfg.port;
  // Recorders are reached on the port after their video port.
  b.nVideoPort = m_cfg.IsNvr() ? control - 1 : m_cfg.videoPort;
  // With control port 5001, a recorder reports video 5000 and, unless cfgPort is set, second port
  // 5002; another device reports 5001 as its second port.
  b.nSecondPort = m_cfg.IsNvr() ? (m_cfg.cfgPort ? m_cfg.cfgPort : control + 1) : control;
  // The overrides come last so that they win over the derived ports, even with a value of 0.
  if (m_cfg.answerVideoPort) b.nVideoPort = static_cast<int32_t>(*m_cfg.answerVideoPort);
  if (m_cfg.answerControlPort) b.nSecondPort = static_cast<int32_t>(*m_cfg.answerControlPort);
  b.nWebPort = m_cfg.webPort;
  Put(b.szMac, m_cfg.mac);
  b.nDhcp = m_cfg.dhcp;
  Put(b.szIP, m_cfg.address);
  Put(b.szNetMask, m_cfg.netmask);
  Put(b.szGateway, m_cfg.gateway);
  Put(b.szDNS1, m_cfg.dns1);
  Put(b.szDNS2, m_cfg.dns2);
  return a;
}

std::string CSimDevice::OnSearchDatagram(const Frame& frame) {
  if (!m_powered) return {};
  if (frame.type == findra::kSearch) return findra::PackAnswer(SearchAnswer(), frame.seq);
  findra::Tunnel tunnel;
  // A search is for every device, but a tunnel must name this one by serial and MAC; otherwise it
  // stays unanswered.
  if (findra::UnpackTunnel(frame, tunnel) && tunnel.serial == m_cfg.serial && tunnel.mac == m_cfg.mac)
    return OnTunnel(tunnel);
  findra::DeviceRequest req;
  if (findra::UnpackRequest(frame, req) && req.serial == m_cfg.serial && req.mac == m_cfg.mac)
    Journal("plain network change ignored: it must come inside TLS");
  return {};
}

// One flight of a network change's TLS session: the client's bytes in, the
// device's answer out; a request read inside is done and answered there.
std::string CSimDevice::OnTunnel(const findra::Tunnel& tunnel) {
  constexpr size_t kMaxSessions = 8;
  auto it = m_lanTls.find(tunnel.session);
  if (it == m_lanTls.end()) {
    // Makes room by dropping the session created first, however recently it was used. The map and
    // the order list must hold the same names, so they change together.
    if (m_lanTlsOrder.size() >= kMaxSessions) {
      m_lanTls.erase(m_lanTlsOrder.front());
      m_lanTlsOrder.erase(m_lanTlsOrder.begin());
    }
    it = m_lanTls.emplace(tunnel.session, std::make_unique<TlsStream>(m_tls, true)).first;
    m_lanTlsOrder.push_back(tunnel.session);
  }
  TlsStream& tls = *it->second;
  tls.Feed(tunnel.bytes);
  bool finished = false;
  TlsStream::Io io = tls.Handshake();
  if (io == TlsStream::kOk) {
    char buf[8192];
    size_t got = 0;
    Frame frame;
    findra::DeviceRequest req;
    // The request may come in a later datagram than the end of the handshake. Then nothing is read
    // yet, the session stays, and pending handshake output is still sent. Serial and MAC are
    // checked again because the outer ones travel outside TLS.
    if (tls.Read(buf, sizeof buf, got) == TlsStream::kOk && findra::ParseDatagram(buf, got, frame) &&
        findra::UnpackRequest(frame, req) && req.serial == m_cfg.serial && req.mac == m_cfg.mac) {
      // The channel binding ties both proofs to this TLS session, so a proof made for another
      // session does not match.
      std::string result = DoDeviceRequest(req, frame.seq, tls.ChannelBinding());
      size_t put = 0;
      tls.Write(result.data(), result.size(), put);
      finished = true;
    }
  } else if (io != TlsStream::kWant) {
    Journal("network change TLS failed: " + tls.Error());
    finished = true;
  }
  // The output is taken before the erase below, which destroys the stream that tls refers to.
  findra::Tunnel reply{m_cfg.serial, m_cfg.mac, tunnel.session, tls.TakeOutput()};
  if (finished) {
    m_lanTls.erase(tunnel.session);
    m_lanTlsOrder.erase(std::find(m_lanTlsOrder.begin(), m_lanTlsOrder.end(), tunnel.session));
  }
  return reply.bytes.empty() ? std::string() : findra::PackTunnel(reply);
}

std::string CSimDevice::DoDeviceRequest(const findra::DeviceRequest& req, uint32_t seq, const std::string& binding) {
  findra::DeviceResult result;
  result.type = req.type == findra::kSetNet ? findra::kSetNetResult : findra::kRestoreResult;
  result.serial = m_cfg.serial;
  result.requestNonce = req.requestNonce;
  const char* what = req.type == findra::kSetNet ? "netset" : "restore";
  bool userOk = req.user == m_cfg.user;
  if (userOk && SameSecret(req.proof, ClientProof(m_nonce, binding, m_cfg.user, m_cfg.password))) {
    // Computed before a restore replaces m_cfg, so it proves the login the client has just used
    // and not the factory one.
    result.deviceProof = DeviceProof(req.requestNonce, binding, m_cfg.user, ProvedPassword());
    // Each accepted proof uses up its nonce, even when the settings are then refused, so a
    // repeated request fails. The old one is kept to recognise a client that still works from an
    // earlier search answer.
    m_previousNonce = m_nonce;
    m_nonce = MakeNonce();
    if (req.type == findra::kRestore) {
      // The name outlives the restore, because journal lines and Name() identify the device by it.
      std::string name = m_cfg.name;
      m_cfg = m_factory;
      m_cfg.name = name;
      m_ptz.Clear();
      m_clockOffset = m_cfg.clockOffset;
      Journal("restore");
      // The move is only marked here: this result still has to leave from the old address.
      m_rebindPending = true;
    } else if (ApplyNetSettings(req.block)) {
      m_rebindPending = true;
    } else {
      result.result = findra::kSettingsRefused;
      Journal("netset refused settings");
    }
  } else if (userOk && !m_previousNonce.empty() &&
             SameSecret(req.proof, ClientProof(m_previousNonce, binding, m_cfg.user, m_cfg.password))) {
    // The password was right but the challenge outdated, so the client can try again with the
    // nonce returned below instead of reporting a bad login.
    result.result = findra::kStaleNonce;
  } else {
    result.result = findra::kLoginRefused;
    Journal(std::string(what) + " login refused user=" + req.user);
  }
  // Already the new nonce after an accepted proof, ready for the client's next request.
  result.nonce = m_nonce;
  return findra::PackResult(result, seq);
}

bool CSimDevice::ApplyNetSettings(const _FINDRA_DEV_INFO& block) {
  in_addr probe;
  // Address and mask are checked before anything is assigned, so refused settings leave m_cfg
  // untouched. Gateway and DNS are taken as they come.
  if (inet_pton(AF_INET, block.szIP, &probe) != 1 || inet_pton(AF_INET, block.szNetMask, &probe) != 1) return false;
  m_cfg.address = block.szIP;
  m_cfg.netmask = block.szNetMask;
  m_cfg.gateway = block.szGateway;
  m_cfg.dns1 = block.szDNS1;
  m_cfg.dns2 = block.szDNS2;
  m_cfg.dhcp = block.nDhcp;
  Journal("netset ip=" + m_cfg.address + " mask=" + m_cfg.netmask + " gw=" + m_cfg.gateway + " dns1=" + m_cfg.dns1 +
          " dns2=" + m_cfg.dns2);
  return true;
}

void CSimDevice::AfterReply(int searchPort) {
  if (!m_rebindPending) return;
  m_rebindPending = false;
  Unbind();
  std::string error;
  // While powered off the sockets stay closed, and the later power on binds to the new address.
  if (m_powered && !Bind(searchPort, &error)) Journal(error);
}
