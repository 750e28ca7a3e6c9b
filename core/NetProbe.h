#pragma once
// Small network questions asked by device management: does a host answer an
// ICMP echo, which addresses does this computer have, which addresses of its
// /24 network are free, does a device lie in one of its networks, which
// numeric host does an ONVIF service address name, and which stream does an
// ONVIF profile offer.
//
// Address texts are dotted IPv4 texts in 32-byte slots; a list of addresses
// is an array of such slots. Every probe obeys KAVO_NET_SCOPE: under
// "loopback" nothing is sent beyond 127.0.0.0/8 and the computer's own
// addresses are those of the loopback interface.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/DeviceBlocks.h"
#include "sys/WinTypes.h"

constexpr int kIpSlotSize = 32;
using IpSlot = char[kIpSlotSize];

// One ICMP echo probe of an IPv4 address (network byte order): 0 when a host
// answered, 1 when none did after three tries of 100 ms (the address counts
// as free), -1 on a socket error or when the address lies outside the
// network scope. Blocks for up to about 300 ms.
int PintTest(uint32_t address);

// RFC 1071 Internet checksum of `length` bytes, summed in the computer's byte
// order, so the result is stored into a packet as it is.
WORD InetChecksum(const void* bytes, int length);

// The computer's IPv4 addresses (interfaces that are up, loopback excluded;
// under loopback scope only the loopback interface's), at most `maximum`.
// Returns how many slots were written.
int GetLocalIpList(IpSlot* addresses, int maximum);

// Up to `maximum` addresses of the first local address's /24 network on
// which no host answers, from .254 down to .1, skipping the computer's own.
int GetFreeIpList(IpSlot* addresses, int maximum);

// TRUE when `address` without its last dot and what follows equals, as
// text, one of the slot addresses cut the same way. Slots without a dot are
// skipped; an address without a dot is never in a subnet.
BOOL IsInLocalSubnet(const char* address, const IpSlot* addresses, int count);

// The dotted numeric host that follows "http://" in the first 255
// characters of `address`, zero-terminated into `output` (truncated to
// outputSize - 1 characters). A host name gives an empty output; without
// "http://" the output is left as it was. 0, or -1 for a missing argument or
// an empty address.
int GetHostFromUrl(const char* address, char* output, size_t outputSize);

// The stream address and picture size of profile `n` of an ONVIF device
// information block (OnvifDevInfoBlock layout, any alignment). A profile
// number outside the profiles present is replaced by 0; a block with no
// profile gives an empty stream address. 0, or -1 for a missing argument.
int GetOnvifProfile(const void* block, int n, OnvifStreamInfo* output);

// --- The pieces above, exposed for tests and for callers that probe
// --- through something else.

constexpr size_t kEchoRequestSize = 12;

// The echo request PintTest sends for try `counter`: type 8, code 0,
// checksum, identifier and sequence number = counter, then the 32-bit
// millisecond tick, both in the computer's byte order.
void BuildEchoRequest(uint16_t counter, uint32_t tick, uint8_t (&packet)[kEchoRequestSize]);

// Whether a received packet is an echo reply from `target` (network byte
// order). With an IP header the source is read from it; without one (ping
// sockets) `source` is where the datagram came from.
bool IsEchoReplyFrom(const uint8_t* packet, size_t length, bool hasIpHeader, uint32_t source, uint32_t target);

// GetFreeIpList over given local addresses and a given prober (PintTest's
// contract).
using PingProbe = std::function<int(uint32_t address)>;
int GetFreeIpListWith(const IpSlot* local, int localCount, IpSlot* addresses, int maximum, const PingProbe& probe);
