#pragma once
// Shared helpers of the test suites.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kavo {
struct MsgBoxRequest;
enum class MsgBoxAnswer;
}  // namespace kavo

namespace kavo::test {

// How unattended tests answer message boxes: the text goes to the test's
// output and the first button is pressed. Every test process installs it as
// the dialog service's fallback, so no test waits on a modal box.
MsgBoxAnswer AnswerWithFirstButton(const MsgBoxRequest& request);

// The private data folder of this test process (KAVO_HOME), with a trailing '/'.
std::string HomeDir();

// A fresh empty folder under HomeDir(), with a trailing '/'.
std::string MakeTempDir(const std::string& name);

// A tmpfs of `bytes` on a fresh folder under HomeDir() (no trailing '/'),
// mounted in a mount namespace of the calling thread's own, so that nothing
// outside the test sees it and it goes with the test process. Only that
// thread sees the volume. Empty, with the reason in *why, where the process
// may not mount (not root, no namespaces).
std::string MountSmallVolume(const std::string& name, size_t bytes, std::string* why);

// Fills the disk that holds the folder to its last byte with one file in
// it; that file's path (remove it to give the room back).
std::string FillVolume(const std::string& folder);
// Everything below a folder, folders included; empty when it is missing.
std::vector<std::string> EverythingIn(const std::string& folder);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Runs a shell command and returns its standard output; exit code in *status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// A socket of `type` (SOCK_STREAM, then listening, or SOCK_DGRAM) bound to
// 127.0.0.1 at `port`, 0 for one chosen free now; the port it got goes to
// *boundPort. -1 when it cannot be bound.
int BindLoopback(int type, int* boundPort, int port = 0, const char* address = "127.0.0.1");

// AddressSanitizer's allocator keeps freed blocks in quarantine and pads every
// block: in its build the resident size measures the sanitizer, not the
// program, so bounds on it are not checked there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentSizeMeaningful = false;
#else
inline constexpr bool kResidentSizeMeaningful = true;
#endif

// The sanitizers run the program several times slower: a bound on the CPU
// time that a hostile input may cost is scaled by this in their builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double kCpuBoundFactor = 4.0;
#else
inline constexpr double kCpuBoundFactor = 1.0;
#endif

// The highest resident set size of this process while it lives, sampled
// from /proc every 10 ms on a thread of its own.
class PeakRss {
 public:
  PeakRss();
  ~PeakRss();
  long long Bytes() const { return m_peak; }

 private:
  std::atomic<long long> m_peak{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A UserInfo.xml with the log on, no exit question, and the saved login of
// user "admin" with this password digest, which the "autologin" start uses.
std::string SavedLoginUserInfo(const std::string& digest);

}  // namespace kavo::test
