#pragma once
// Numbers in the recorder's answer texts, read the way the pages read them
// (leading decimal, as atoi would) but in 64 bits, so no value a peer sends
// overflows or reaches undefined arithmetic.
namespace halden {

// The leading decimal number of the text (white space and a sign allowed
// before it); 0 when there is none. `end`, when given, gets where reading
// stopped (the text itself when nothing was read).
long long LeadingNumber(const char* text, const char** end = nullptr);
// "%d-%d-%d %d:%d:%d": year, month, day, hour, minute, second; false
// unless all six are there.
bool ReadClock(const char* text, long long (&fields)[6]);
// "month:week:weekday:hour:minute": how many leading fields were read (0-5).
int ReadWeekTime(const char* text, long long (&fields)[5]);

}  // namespace halden
