/*
 * Probes IPv4 hosts by ICMP echo to find unused addresses beside this machine's own, and picks
 * apart address texts, URLs and ONVIF blocks. GetFreeIpList collects the local addresses, then
 * walks the neighbours of the first one and hands each to PintTest. PintTest opens one socket and
 * repeats a short try on it, each try sending a fresh request and filtering what comes back. The
 * probe takes addresses as network-order integers, the lists hold them as text slots. No state is
 * kept between calls.
 */
#include "core/NetProbe.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sys/NetScope.h"

namespace {

constexpr int kTries = 3;
constexpr int kTryMs = 100;
constexpr size_t kReceiveSize = 256;
constexpr size_t kUrlWindow = 255;

// The 32-bit value wraps after about 49.7 days, so only differences between two readings mean
// anything.
uint32_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// The last '.' within the first `limit` bytes of a text, or null.
const char* LastDot(const char* text, size_t limit) {
  // The bounded length lets a slot without a terminator be searched without reading past it.
  size_t len = strnlen(text, limit);
  return static_cast<const char*>(memrchr(text, '.', len));
}

// A raw ICMP socket shows whole IP packets; without the privilege for one, a
// ping socket shows the ICMP message alone.
int OpenIcmpSocket(bool& hasIpHeader) {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  // Recorded before the fallback replaces fd, because the two socket kinds need different parsing
  // of what they receive.
  hasIpHeader = fd >= 0;
  if (fd < 0) fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  return fd;
}

// Sends one request and reads until the try's deadline. A raw socket also
// shows other ICMP traffic, our own request to a local address first among
// it, so every packet that is not the target's echo reply is passed over.
// 0 answered, 1 no answer in time, -1 socket error.
int EchoTry(int fd, bool hasIpHeader, uint32_t address, uint16_t counter) {
  uint8_t request[kEchoRequestSize];
  BuildEchoRequest(counter, MonotonicMs(), request);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  ssize_t sent = sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (sent < static_cast<ssize_t>(sizeof request)) return -1;

  const uint32_t start = MonotonicMs();
  for (;;) {
    // The deadline covers the whole try, so unrelated packets cannot prolong it. Unsigned
    // subtraction survives the clock's wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms elapsed, 68
    // left.
    int left = kTryMs - static_cast<int>(MonotonicMs() - start);
    if (left <= 0) return 1;
    pollfd pfd{fd, POLLIN, 0};
    int ready = poll(&pfd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) return 1;
    uint8_t packet[kReceiveSize];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // The packet poll announced may be gone by now; without MSG_DONTWAIT the read could then block
    // past the deadline.
    ssize_t got = recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return -1;
    if (IsEchoReplyFrom(packet, static_cast<size_t>(got), hasIpHeader, from.sin_addr.s_addr, address)) return 0;
  }
}

}  // namespace

// One's complement sum over 16-bit words in memory order, so the result is stored back with memcpy
// and no byte swap.
WORD InetChecksum(const void* bytes, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t sum = 0;
  for (; length > 1; p += 2, length -= 2) {
    uint16_t word;
    std::memcpy(&word, p, 2);
    sum += word;
  }
  if (length == 1) sum += *p;
  // Two folds are needed because the first can carry again: 0x1FFFF becomes 0x10000, then 0x10001,
  // whose low 16 bits, 0x0001, are inverted to 0xFFFE.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<WORD>(~sum);
}

void BuildEchoRequest(uint16_t counter, uint32_t tick, uint8_t (&packet)[kEchoRequestSize]) {
  std::memset(packet, 0, sizeof packet);
  packet[0] = ICMP_ECHO;
  packet[1] = 0;
  std::memcpy(packet + 4, &counter, 2);
  std::memcpy(packet + 6, &counter, 2);
  std::memcpy(packet + 8, &tick, 4);
  // The checksum field must still be zero here, as memset left it, because the sum runs over the
  // whole packet.
  WORD sum = InetChecksum(packet, sizeof packet);
  std::memcpy(packet + 2, &sum, 2);
}

// With an IP header, `source` is replaced by the address in the packet itself; otherwise the
// caller's value, taken from recvfrom, is compared.
bool IsEchoReplyFrom(const uint8_t* packet, size_t length, bool hasIpHeader, uint32_t source, uint32_t target) {
  size_t headerLength = 0;
  if (hasIpHeader) {
    if (length < 20) return false;
    std::memcpy(&source, packet + 12, 4);
    // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20, so the ICMP
    // type is at byte 20 and at least 28 bytes are required.
    headerLength = static_cast<size_t>(packet[0] & 0x0F) * 4;
  }
  if (source != target) return false;
  if (length < headerLength + 8) return false;
  return packet[headerLength] == ICMP_ECHOREPLY;
}

// Returns 0 when the host answered, 1 when all tries stayed silent and -1 on an error, with errno
// set. A silent host holds the calling thread for about 300 ms.
int PintTest(uint32_t address) {
  if (!kavo::NetScopeAllows(address)) {
    errno = EACCES;
    return -1;
  }
  bool hasIpHeader = false;
  int fd = OpenIcmpSocket(hasIpHeader);
  if (fd < 0) return -1;
  int result = 1;
  // Only silence leads to another try; an answer or a socket error ends the loop.
  for (uint16_t counter = 0; counter < kTries && result == 1; ++counter) {
    result = EchoTry(fd, hasIpHeader, address, counter);
  }
  // close may change errno, which the caller needs to explain a -1.
  int saved = errno;
  close(fd);
  errno = saved;
  return result;
}

int GetLocalIpList(IpSlot* addresses, int maximum) {
  if (!addresses || maximum <= 0) return 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  const bool loopbackOnly = kavo::NetScopeIsLoopback();
  int count = 0;
  for (ifaddrs* ifa = list; ifa && count < maximum; ifa = ifa->ifa_next) {
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !(ifa->ifa_flags & IFF_UP)) continue;
    // Keeps either loopback addresses alone or none of them, depending on the network scope.
    if (((ifa->ifa_flags & IFF_LOOPBACK) != 0) != loopbackOnly) continue;
    const in_addr& addr = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr;
    // The count moves on only after a successful conversion, so a failed slot is reused by the
    // next interface.
    if (inet_ntop(AF_INET, &addr, addresses[count], kIpSlotSize)) ++count;
  }
  freeifaddrs(list);
  return count;
}

// Only local[0] supplies the prefix and the own octet. If it ends in .20, the candidates run from
// .254 down to .1 without .20, until `maximum` are found.
int GetFreeIpListWith(const IpSlot* local, int localCount, IpSlot* addresses, int maximum, const PingProbe& probe) {
  if (!local || localCount <= 0 || !addresses || maximum <= 0) return 0;
  const char* dot = LastDot(local[0], kIpSlotSize);
  if (!dot) return 0;
  const int prefixLength = static_cast<int>(dot - local[0]);
  const int own = std::atoi(dot + 1);
  int count = 0;
  for (int octet = 254; octet >= 1 && count < maximum; --octet) {
    if (octet == own) continue;
    char candidate[kIpSlotSize];
    int n = std::snprintf(candidate, sizeof candidate, "%.*s.%d", prefixLength, local[0], octet);
    in_addr addr{};
    if (n <= 0 || n >= kIpSlotSize || inet_pton(AF_INET, candidate, &addr) != 1) continue;
    // Only a silent address counts as free; a probe error (-1) says nothing about it and is
    // skipped like an answer.
    if (probe(addr.s_addr) != 1) continue;
    // The extra byte copies the terminator.
    std::memcpy(addresses[count++], candidate, static_cast<size_t>(n) + 1);
  }
  return count;
}

int GetFreeIpList(IpSlot* addresses, int maximum) {
  IpSlot local[32];
  int localCount = GetLocalIpList(local, 32);
  return GetFreeIpListWith(local, localCount, addresses, maximum, PintTest);
}

// Compares the texts before the last dot, so the subnet is taken as the first three octets
// whatever the interface's netmask is.
BOOL IsInLocalSubnet(const char* address, const IpSlot* addresses, int count) {
  if (!address || !addresses) return FALSE;
  const char* dot = std::strrchr(address, '.');
  if (!dot) return FALSE;
  const size_t prefixLength = static_cast<size_t>(dot - address);
  for (int i = 0; i < count; ++i) {
    const char* slotDot = LastDot(addresses[i], kIpSlotSize);
    if (!slotDot) continue;
    // Equal lengths are required first; otherwise the prefix "10.0.1" would match a slot starting
    // with "10.0.10".
    if (static_cast<size_t>(slotDot - addresses[i]) == prefixLength &&
        std::memcmp(addresses[i], address, prefixLength) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// Copies the leading run of digits and dots after the scheme, so a port or path is dropped and a
// host given by name yields empty text. Without the scheme it returns 0 and leaves `output`
// untouched.
int GetHostFromUrl(const char* address, char* output, size_t outputSize) {
  if (!address || !output || outputSize == 0 || !*address) return -1;
  static const char kScheme[] = "http://";
  const size_t length = strnlen(address, kUrlWindow);
  const char* scheme = static_cast<const char*>(memmem(address, length, kScheme, sizeof kScheme - 1));
  if (!scheme) return 0;
  const char* host = scheme + sizeof kScheme - 1;
  const char* end = address + length;
  size_t n = 0;
  while (host + n < end && (std::isdigit(static_cast<unsigned char>(host[n])) || host[n] == '.')) ++n;
  // A host longer than the buffer is cut to leave room for the terminator.
  if (n > outputSize - 1) n = outputSize - 1;
  std::memcpy(output, host, n);
  output[n] = '\0';
  return 0;
}

// Fields are read with memcpy at their offsets, so `block` needs no particular alignment. A block
// without profiles gives 0 and a zeroed `output`.
int GetOnvifProfile(const void* block, int n, OnvifStreamInfo* output) {
  if (!block || !output) return -1;
  const char* bytes = static_cast<const char*>(block);
  int32_t count;
  std::memcpy(&count, bytes + offsetof(OnvifDevInfoBlock, nProfileCount), sizeof count);
  std::memset(output, 0, sizeof *output);
  // The count comes from the device; only kOnvifMaxProfiles entries fit.
  const int present = count < kOnvifMaxProfiles ? count : kOnvifMaxProfiles;
  if (present <= 0) return 0;
  // An index out of range falls back to the first profile: with 3 present, n = 5 reads entry 0.
  if (n < 0 || n >= present) n = 0;
  const char* entry = bytes + offsetof(OnvifDevInfoBlock, profiles) +
                      static_cast<size_t>(n) * sizeof(OnvifProfileEntry);
  // The last byte is left as memset zeroed it, so URI is terminated even when the source fills the
  // field.
  std::memcpy(output->URI, entry + offsetof(OnvifProfileEntry, szUri), sizeof output->URI - 1);
  std::memcpy(&output->width, entry + offsetof(OnvifProfileEntry, nWidth), sizeof output->width);
  std::memcpy(&output->height, entry + offsetof(OnvifProfileEntry, nHeight), sizeof output->height);
  return 0;
}
