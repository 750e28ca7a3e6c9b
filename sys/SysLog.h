#pragma once
// A hook through which layers below the logger (the platform layer and the
// engines under sdk/) write to the program log. The logger installs itself
// as the sink at start; until then lines go nowhere.
#include <cstdarg>
#include <functional>
#include <string>

namespace kavo {

using LogSink = std::function<void(int level, const std::string& line)>;

void SetLogSink(LogSink sink);

// A host program may export this function (its log); a library it opens
// adopts it as the sink, so the library's lines reach that log also when the
// host writes no log of its own through this layer. False when the host has none.
using HostLogFunction = void (*)(int level, const char* line);
constexpr char kHostLogSymbol[] = "Kavo_HostLog";
bool AdoptHostLog();
void SysLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Removes "user:password@" from URLs so a line never carries credentials.
std::string RedactUrlCredentials(const std::string& text);

}  // namespace kavo
