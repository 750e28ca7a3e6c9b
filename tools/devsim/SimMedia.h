#pragma once
// Media a simulated device sends: talk-back audio (a G.711 µ-law tone with
// its RA_START_RESPONSE parameters) and playback frames with the parameter
// text of a playback. The frames are placeholders of the right framing, not
// decodable video.
#include <cstdint>
#include <string>

std::string TalkParamText();
// n µ-law bytes of a 400 Hz tone at 8000 samples a second; phase carries on.
std::string ToneMuLaw(uint32_t& phase, size_t n);
uint8_t LinearToMuLaw(int16_t sample);
// One talk packet as a device sends it: the 20-byte header (sequence number
// at 8, payload size at 10, stream type 1 at 14, the packet's key at 16,
// little-endian) and the payload.
std::string TalkPacket(uint32_t sequence, const std::string& payload);

// <RESPONSE_PARAM VideoParam="…" AudioParam="…" VideoSeconds="n" />, the two
// parameter blocks (536 and 276 bytes) in Base64.
std::string ReplayParamText(int seconds);
std::string SyntheticVideoFrame(uint16_t number, bool key);
// Milliseconds since midnight of a "YYYYMMDDhhmmss" text; 0 when malformed.
uint64_t MillisecondOfDay(const std::string& time);
