#pragma once
// Double-byte text helpers and the pinyin-initial matcher behind the device
// tree's search box. Texts are GBK: a byte of 0x80 or more starts a
// two-byte character, any other byte is a one-byte character.
#include <string>

#include "sys/WinTypes.h"

int GetMbcsCharCount(const std::string& text);
std::string MbcsLeft(const std::string& text, int n);
BOOL MbcsCompare(const std::string& textPiece, const std::string& patternPiece);
BOOL GetPinyinInitial(unsigned char lead, unsigned char trail, char letter);
BOOL MatchPinyinFilter(const std::string& text, const std::string& pattern, BOOL substring, char wildcard);
