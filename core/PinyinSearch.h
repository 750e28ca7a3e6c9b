#pragma once
// Double-byte text helpers and the pinyin-initial matcher behind the device
// tree's search box. Texts are GBK, walked by the one rule of the platform
// layer (kavo::GbkCharLength): a byte 0x81..0xFE followed by another byte is
// a two-byte character, any other byte a one-byte character.
#include <string>

#include "sys/WinTypes.h"

int GetMbcsCharCount(const std::string& text);
std::string MbcsLeft(const std::string& text, int n);
BOOL MbcsCompare(const std::string& textPiece, const std::string& patternPiece);
BOOL GetPinyinInitial(unsigned char lead, unsigned char trail, char letter);
BOOL MatchPinyinFilter(const std::string& text, const std::string& pattern, BOOL substring, char wildcard);
