/*
 * Runs the thread that reads the serial keyboard and delivers its commands. KCHandleProc opens the
 * port, collects a burst with ReadCom, has PackKeyboardData turn it into texts and posts them to
 * this object, whose OnMessage calls m_onCommand. Stopping sets m_nRunning to -1 and signals
 * m_wakeFd, which ends the reader's waits early. The reader uses m_settings without a lock, so
 * SetKeyboardControlParams stops it before changing them and starts it again afterwards.
 */
#include "ptz/CPTZKeyboardCtrl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "core/Log.h"
#include "core/WindowMessages.h"

int g_nKbSwitch = 0;

namespace {

constexpr UINT kMsgKeyboardCommand = WM_PTZ_KEYBOARD_DATA;
// The most bytes taken as one burst; a longer one is packed in pieces.
constexpr int kReadMax = 48;

// termios wants its own constants and not the number itself. A rate not listed here runs at 9600.
speed_t Baud(int rate) {
  switch (rate) {
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    default: return B9600;
  }
}

tcflag_t DataBits(int bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

struct CommandText {
  std::string text;
};

}  // namespace

// Non-blocking, so that the draining loop in StartHandleKCMsg ends once the counter is empty.
CPTZKeyboardCtrl::CPTZKeyboardCtrl() { m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

CPTZKeyboardCtrl::~CPTZKeyboardCtrl() {
  // The reader polls m_wakeFd, so it must have left before that descriptor is closed.
  StopHandleKBMsg();
  CloseCom();
  if (m_wakeFd >= 0) close(m_wakeFd);
}

std::string CPTZKeyboardCtrl::DevicePath() const { return ptz::ComDevicePath(m_settings.nPort); }

int CPTZKeyboardCtrl::SetKeyboardParams(const std::string& params) {
  if (!ptz::ParseKeyboardParams(params, m_settings)) return -1;
  m_strParams = params;
  return 0;
}

// Gives 1 when the file was read before, 0 when it was read now and -1 on failure, so callers test
// for a negative value.
int CPTZKeyboardCtrl::InitComParams() {
  if (m_bInited) return 1;
  std::string line;
  if (!ptz::ReadParamsFile(ptz::KeyboardParamsPath(), line) || SetKeyboardParams(line) != 0) return -1;
  m_bInited = 1;
  return 0;
}

int CPTZKeyboardCtrl::GetKeyboardParams(std::string& params) {
  params = m_strParams;
  return 0;
}

int CPTZKeyboardCtrl::StartHandleKCMsg() {
  if (InitComParams() < 0) {
    WriteLog(6, "StartHandleKCMsg() exit for InitComParams() ERROR !!!!!!");
    return 1;
  }
  if (m_thread.joinable()) return 1;
  if (m_wakeFd < 0) {
    WriteLog(6, "StartHandleKCMsg KCHandleProc CreateThread fail!error=%d", errno);
    return -1;
  }
  uint64_t drain;
  // A wake-up left from the last stop would make each wait of the new reader return at once.
  // Reading resets the counter, and the next read fails and ends the loop.
  while (read(m_wakeFd, &drain, sizeof drain) > 0) {
  }
  // Set before the thread exists: a reader that still saw -1 would quit at once, and one that saw
  // 0 would pause first.
  m_nRunning = 1;
  try {
    m_thread = std::thread([this] { KCHandleProc(); });
  } catch (const std::system_error& e) {
    m_nRunning = 0;
    WriteLog(6, "StartHandleKCMsg KCHandleProc CreateThread fail!error=%d", e.code().value());
    return -1;
  }
  return 0;
}

// Wakes the reader, waits for it to leave (it looks at the wake-up at least
// every 10 ms), and only then closes the port it was reading.
int CPTZKeyboardCtrl::StopHandleKBMsg() {
  WriteLog(6, "CPTZKeyboardCtrl::StopHandleKBMsg begin!");
  if (m_thread.joinable()) {
    // The flag comes before the wake-up, so the woken reader already finds -1.
    m_nRunning = -1;
    const uint64_t one = 1;
    if (write(m_wakeFd, &one, sizeof one) < 0) WriteLog(6, "CPTZKeyboardCtrl::StopHandleKBMsg wake failed!");
    m_thread.join();
    CloseCom();
  }
  m_nRunning = 0;
  // Makes the next start read the parameter file again.
  m_bInited = 0;
  WriteLog(6, "CPTZKeyboardCtrl StopHandleKBMsg End!");
  return 0;
}

int CPTZKeyboardCtrl::SetKeyboardControlParams(const std::string& params) {
  WriteLog(6, "SetKeyboardControlParams %s!", params.c_str());
  StopHandleKBMsg();
  CloseCom();
  const int result = SetKeyboardParams(params);
  // The file has to be written before the restart, which reads its settings from there. A text
  // that was refused is not written, and the reader goes on with the stored ones.
  if (result == 0 && !ptz::WriteParamsFile(ptz::KeyboardParamsPath(), params))
    WriteLog(6, "SetKeyboardControlParams: the file cannot be written!");
  StartHandleKCMsg();
  WriteLog(6, "SetKeyboardControlParams OK!");
  return result;
}

int CPTZKeyboardCtrl::OpenCom() {
  std::lock_guard<std::mutex> lock(m_fdLock);
  if (m_fd >= 0) return 1;
  const std::string path = DevicePath();
  // O_NONBLOCK keeps open() from waiting for a carrier signal, and O_NOCTTY keeps the port from
  // becoming the program's controlling terminal.
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    WriteLog(6, "CPTZKeyboardCtrl::OpenCom GetCommState COM error!");
    close(fd);
    return 0;
  }
  cfmakeraw(&tio);
  cfsetispeed(&tio, Baud(m_settings.nBaudRate));
  cfsetospeed(&tio, Baud(m_settings.nBaudRate));
  // Clears the size, parity, stop bit and flow bits so that the settings alone decide them. CLOCAL
  // ignores the modem lines and CREAD turns the receiver on.
  tio.c_cflag = (tio.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS)) | CREAD | CLOCAL;
  tio.c_cflag |= DataBits(m_settings.nDataBits);
  // 1 is odd, 2 even, 3 mark and 4 space; other values mean no parity.
  switch (m_settings.nParity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (m_settings.nStopBits == 1) WriteLog(6, "CPTZKeyboardCtrl::OpenCom 1.5 stop bits are not available, 2 are used.");
  if (m_settings.nStopBits != 0) tio.c_cflag |= CSTOPB;
  // Flow control as stored: software flow control would swallow the 0x11
  // and 0x13 bytes that binary keyboard protocols carry.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (m_settings.flow == "HARDWARE") tio.c_cflag |= CRTSCTS;
  else if (m_settings.flow == "SOFTWARE") tio.c_iflag |= IXON | IXOFF;
  // With both at 0 a read returns at once with what is there; the waiting is done by poll() in
  // ReadCom.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    WriteLog(6, "CPTZKeyboardCtrl::OpenCom SetCommState  COM error!");
    close(fd);
    return 0;
  }
  // Stored only once the port is fully set up; the failures above close the local descriptor
  // themselves.
  m_fd = fd;
  return 1;
}

int CPTZKeyboardCtrl::CloseCom() {
  std::lock_guard<std::mutex> lock(m_fdLock);
  if (m_fd < 0) {
    WriteLog(6, "CPTZKeyboardCtrl::CloseCom COM is not connected,close COM return!");
    return 1;
  }
  WriteLog(6, "CPTZKeyboardCtrl::CloseCom close COM!");
  close(m_fd);
  m_fd = -1;
  WriteLog(6, "CPTZKeyboardCtrl::CloseCom exit close COM!");
  return 1;
}

// Waits for bytes (or the wake-up) and reads what came, then keeps reading
// while bytes follow within 10 ms, so one burst is read as one. 0 when
// nothing came, -1 on a port error.
int CPTZKeyboardCtrl::ReadCom(unsigned char* buffer, int maxBytes) {
  if (m_fd < 0 || maxBytes <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(maxBytes));
  int total = 0;
  // The first byte may take 100 ms, each further one 10 ms: bytes at 0, 4 and 9 ms form one burst,
  // and a gap of 20 ms ends it.
  int waitMs = 100;
  while (total < maxBytes) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    int n = poll(fds, 2, waitMs);
    if (n < 0 && errno == EINTR) continue;
    // A timeout or the wake-up ends the burst, and the bytes read so far are still returned.
    if (n <= 0 || (fds[1].revents & POLLIN)) break;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return -1;
    ssize_t got = read(m_fd, buffer + total, static_cast<size_t>(maxBytes - total));
    if (got < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return -1;
    }
    if (got == 0) {
      // On a hang-up the bytes already read are handed over first; with none, the caller is told
      // that the port has failed.
      if (fds[0].revents & POLLHUP) return total > 0 ? total : -1;
      break;
    }
    total += static_cast<int>(got);
    waitMs = 10;
  }
  return total;
}

// A pause that a stop can cut short. The wake-up is not read here, so it stays signalled and later
// waits return at once too.
bool CPTZKeyboardCtrl::WaitForStop(int ms) {
  pollfd fd{m_wakeFd, POLLIN, 0};
  poll(&fd, 1, ms);
  return m_nRunning == -1;
}

void CPTZKeyboardCtrl::KCHandleProc() {
  WriteLog(6, "CPTZKeyboardCtrl::KCHandleProc BeginThread for m_nRunning=1.");
  unsigned char buf[kReadMax];
  while (m_nRunning != -1) {
    if (m_nRunning == 0) {
      WaitForStop(500);
      continue;
    }
    if (!m_settings.nSwitch) {
      WaitForStop(1000);
      continue;
    }
    if (!OpenCom()) {
      // After a failed open the next try comes about 10 seconds later, in 100 steps of 100 ms,
      // unless the reader is told to quit.
      for (int i = 0; i < 100 && !WaitForStop(100); ++i) {
      }
      continue;
    }
    const int n = ReadCom(buf, kReadMax);
    if (n < 0) {
      // The device went away: reopen it after a pause.
      CloseCom();
      WaitForStop(100);
      continue;
    }
    for (ptz::KbCommand& c : ptz::PackKeyboardData(buf, static_cast<size_t>(n))) {
      auto msg = std::make_unique<CommandText>();
      msg->text = std::move(c.text);
      // Ownership of the text moves into the message, so the reader keeps no reference to it.
      PostOwnedMessage(this, kMsgKeyboardCommand, 0, std::move(msg));
    }
  }
  WriteLog(6, "CPTZKeyboardCtrl::KCHandleProc CloseThread for m_nRunning=-1.");
}

LRESULT CPTZKeyboardCtrl::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kMsgKeyboardCommand) return CMsgTarget::OnMessage(msg, wParam, lParam);
  // A message without a payload, or one that arrives before a sink is set, is dropped.
  if (const CommandText* c = MsgPayload<CommandText>(lParam))
    if (m_onCommand) m_onCommand(c->text);
  return 0;
}
