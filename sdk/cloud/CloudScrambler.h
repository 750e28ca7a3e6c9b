#pragma once
// The login scrambler of the cloud account protocol. The platform expects
// the credentials text XOR-ed with a 128-character key made from the login
// nonce and a salt it shares with the client, then Base64-encoded. This is
// the peer's obfuscation, not encryption; nothing here is ever logged.
#include <cstddef>
#include <string>

// Refusal codes of ScrambleAuthCode and MakeAuthKey.
constexpr int kScrambleNoNonce = -2;
constexpr int kScrambleTooLong = -1001;
// Size of the scrambled-text buffer; texts whose Base64 form could exceed it
// are refused: (len * 3) / 2 + 1 > kScrambleBufferSize.
constexpr int kScrambleBufferSize = 10240;
constexpr int kAuthKeySize = 1024;
constexpr int kAuthKeyLength = 128;

// MD5 of len bytes as 32 lower-case hex digits ("%02x" per byte) into out
// (at least 33 bytes). Returns 0.
int Md5ToHex(const void* data, size_t len, char* out);
std::string Md5ToHex(const std::string& bytes);

// The key H1 H2 H3 H4: H1 = md5(nonce), H2 = md5(salt + nonce),
// H3 = md5(nonce + salt), H4 = md5(H1 H2 H3), all lower-case hex.
std::string BuildAuthKey(const std::string& nonce, const std::string& salt);

// XOR of each byte with key[i % 128], then Base64. Empty when the text is
// too long for the scrambled-text buffer.
bool ScrambleText(const std::string& nonce, const std::string& text, const std::string& salt, std::string& out);

// The C forms the protocol code is written in; the salt is the configured one.
// MakeAuthKey: 128, or kScrambleNoNonce when nonce or key is missing.
int MakeAuthKey(const char* nonce, char* key /* kAuthKeySize */);
// Length of the Base64 text in out, or a refusal code (out left empty).
int ScrambleAuthCode(const char* nonce, const char* text, int len, char* out /* kScrambleBufferSize */);
// Standard Base64 with '=' padding; out is zero-terminated; returns its length.
int CloudBase64Encode(const unsigned char* bytes, char* out, int len);
// Replaces every occurrence of `search`, scanning on after each replacement.
void StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement);
