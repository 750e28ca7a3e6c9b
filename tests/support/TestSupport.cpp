/*
 * Gives tests their surroundings: folders and a small volume under the process's data folder,
 * whole-file and shell helpers, loopback sockets, a memory sampler and a ready settings text.
 * MountSmallVolume builds on MakeTempDir, which builds on HomeDir. Failures come back as empty
 * strings, -1 or a reason text, not as test assertions, so the caller has to check them.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sys/AppPaths.h"
#include "sys/DialogService.h"
#include "sys/ProcessMemory.h"

namespace kavo::test {

MsgBoxAnswer AnswerWithFirstButton(const MsgBoxRequest& request) {
  std::fprintf(stderr, "kavo: message: %s\n", request.text.toUtf8().constData());
  return request.buttons == MsgBoxButtons::YesNo ? MsgBoxAnswer::Yes : MsgBoxAnswer::Ok;
}

std::string HomeDir() { return DataDir(); }

// Whatever an earlier call left under the same name is deleted first. The name is appended
// directly, so it relies on HomeDir() ending in a slash.
std::string MakeTempDir(const std::string& name) {
  std::string dir = HomeDir() + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir + "/";
}

std::string MountSmallVolume(const std::string& name, size_t bytes, std::string* why) {
  static bool privateNamespace = false;
  if (!privateNamespace) {
    // A namespace of its own whose mounts never propagate back to the host's.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      *why = std::string("no private mount namespace: ") + std::strerror(errno);
      return {};
    }
    // Set only after both calls succeeded, so a failed attempt is tried again next time.
    privateNamespace = true;
  }
  std::string dir = MakeTempDir(name);
  // Drops the trailing slash that MakeTempDir adds.
  dir.pop_back();
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *why = std::string("tmpfs not mounted: ") + std::strerror(errno);
    return {};
  }
  return dir;
}

std::vector<std::string> EverythingIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code overloads keep a missing or unreadable folder from throwing; an error ends the
  // walk with what was found so far.
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().string());
  return out;
}

std::string FillVolume(const std::string& folder) {
  const std::string filler = folder + "/filler";
  std::FILE* f = std::fopen(filler.c_str(), "wb");
  const std::string block(64 << 10, 'x');
  // The first short write, as on a full disk, ends the loop; a file that did not open skips it,
  // and its path is returned all the same.
  while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  if (f) std::fclose(f);
  return filler;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Blocks until the command closes its output and ends. *status is -1 when the command could not be
// started or a signal ended the shell.
std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return output;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  // pclose returns a wait status, not an exit code: exit 1 arrives as 256 and is unpacked to 1.
  int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

int BindLoopback(int type, int* boundPort, int port, const char* address) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof a;
  if (fd < 0 || inet_pton(AF_INET, address, &a.sin_addr) != 1 || (ntohl(a.sin_addr.s_addr) >> 24) != 127 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && listen(fd, 8) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *boundPort = ntohs(a.sin_port);
  return fd;
}

PeakRss::PeakRss() {
  // Sampled before the thread starts, so Bytes() has a value at once. From then on only the thread
  // writes m_peak, so its separate compare and store cannot lose a higher value.
  m_peak = ResidentBytes(getpid());
  m_thread = std::thread([this] {
    while (!m_stop) {
      long long now = ResidentBytes(getpid());
      if (now > m_peak) m_peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
}

// The thread uses this object's members, so it must be joined before they go; that can take one
// sleep of 10 ms.
PeakRss::~PeakRss() {
  m_stop = true;
  m_thread.join();
}

// The digest goes unescaped into both the saved login and the user entry for "admin", so the two
// agree; it must hold no XML markup characters.
std::string SavedLoginUserInfo(const std::string& digest) {
  return "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n"
         "<UserInfo>\n"
         "\t<DispInfoSetting>\n\t\t<Title>Kavo</Title>\n\t\t<ExitConfirm>0</ExitConfirm>\n\t</DispInfoSetting>\n"
         "\t<mlog>1</mlog>\n"
         "\t<LoginSetting>\n\t\t<AutoLogin>0</AutoLogin>\n\t</LoginSetting>\n"
         "\t<LoginList>\n\t\t<Login>\n\t\t\t<UserName>admin</UserName>\n\t\t\t<Password>" +
         digest +
         "</Password>\n\t\t\t<SvrIp></SvrIp>\n\t\t\t<SvrPort></SvrPort>\n\t\t\t<LoginSvrFlg>0</LoginSvrFlg>\n"
         "\t\t\t<SaveFlg>1</SaveFlg>\n\t\t\t<LastUsingFlg>1</LastUsingFlg>\n\t\t</Login>\n\t</LoginList>\n"
         "\t<UserList>\n\t\t<User>\n\t\t\t<UserName>admin</UserName>\n\t\t\t<Password>" +
         digest +
         "</Password>\n\t\t\t<GroupName>default</GroupName>\n\t\t\t<RoleName>default</RoleName>\n"
         "\t\t\t<Desc></Desc>\n\t\t</User>\n\t</UserList>\n"
         "</UserInfo>\n";
}

}  // namespace kavo::test
