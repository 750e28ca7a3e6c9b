/*
 * Matches device texts against a typed pattern in which a one-byte letter can stand for the pinyin
 * initial of a two-byte character. MatchPinyinFilter turns the wildcards into one of five modes,
 * cuts the piece of text to test, and leaves the comparison to MbcsCompare, which asks
 * GetPinyinInitial where a letter meets a two-byte character. Lengths and cuts count characters,
 * not bytes, so no two-byte character is split.
 */
#include "core/PinyinSearch.h"
#include "sys/TextCodec.h"

#include <cctype>
#include <vector>

namespace {

// GB2312 level-1 characters are ordered by pinyin, so each initial owns one
// range of codes. The h/j and m/n boundaries follow the code order itself:
// BBF7 (ji) opens j and C4C3 (na) opens n.
struct PinyinRow {
  unsigned char startLead, startTrail, endLead, endTrail;
  char initial;
};
// Rows must stay in ascending code order without overlaps, since GetPinyinInitial searches them by
// halves. No row has i, u or v, so these letters never match a two-byte character.
const PinyinRow kPinyinRows[] = {
    {0xB0, 0xA1, 0xB0, 0xC4, 'a'}, {0xB0, 0xC5, 0xB2, 0xC0, 'b'}, {0xB2, 0xC1, 0xB4, 0xED, 'c'},
    {0xB4, 0xEE, 0xB6, 0xE9, 'd'}, {0xB6, 0xEA, 0xB7, 0xA1, 'e'}, {0xB7, 0xA2, 0xB8, 0xC0, 'f'},
    {0xB8, 0xC1, 0xB9, 0xFD, 'g'}, {0xB9, 0xFE, 0xBB, 0xF6, 'h'}, {0xBB, 0xF7, 0xBF, 0xA5, 'j'},
    {0xBF, 0xA6, 0xC0, 0xAB, 'k'}, {0xC0, 0xAC, 0xC2, 0xE7, 'l'}, {0xC2, 0xE8, 0xC4, 0xC2, 'm'},
    {0xC4, 0xC3, 0xC5, 0xB5, 'n'}, {0xC5, 0xB6, 0xC5, 0xBD, 'o'}, {0xC5, 0xBE, 0xC6, 0xD9, 'p'},
    {0xC6, 0xDA, 0xC8, 0xBA, 'q'}, {0xC8, 0xBB, 0xC8, 0xF5, 'r'}, {0xC8, 0xF6, 0xCB, 0xF9, 's'},
    {0xCB, 0xFA, 0xCD, 0xD9, 't'}, {0xCD, 0xDA, 0xCE, 0xF3, 'w'}, {0xCE, 0xF4, 0xD1, 0xB8, 'x'},
    {0xD1, 0xB9, 0xD4, 0xD0, 'y'}, {0xD4, 0xD1, 0xD7, 0xF9, 'z'},
};
constexpr int kRowCount = sizeof kPinyinRows / sizeof kPinyinRows[0];

// Splits a text into its characters.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    const size_t step = kavo::GbkCharLength(text, i);
    chars.push_back(text.substr(i, step));
    i += step;
  }
  return chars;
}

std::string Join(const std::vector<std::string>& chars, size_t from, size_t count) {
  std::string out;
  for (size_t i = from; i < from + count && i < chars.size(); ++i) out += chars[i];
  return out;
}

std::string Right(const std::string& text, int n) {
  std::vector<std::string> chars = Characters(text);
  size_t count = static_cast<size_t>(n);
  return count >= chars.size() ? text : Join(chars, chars.size() - count, count);
}

BOOL Contains(const std::string& text, const std::string& head) {
  std::vector<std::string> chars = Characters(text);
  // The window moves by whole characters, so the second byte of a two-byte character is never
  // taken for a letter of its own.
  size_t width = static_cast<size_t>(GetMbcsCharCount(head));
  for (size_t start = 0; start + width <= chars.size(); ++start)
    if (MbcsCompare(Join(chars, start, width), head)) return TRUE;
  return FALSE;
}

}  // namespace

int GetMbcsCharCount(const std::string& text) { return static_cast<int>(Characters(text).size()); }

std::string MbcsLeft(const std::string& text, int n) {
  if (n <= 0) return {};
  return Join(Characters(text), 0, static_cast<size_t>(n));
}

// `letter` must be lower case, as MbcsCompare passes it. For BB F7 the search tries rows 11, 5 and
// 8 and stops at 'j'; a code outside the rows gives FALSE.
BOOL GetPinyinInitial(unsigned char lead, unsigned char trail, char letter) {
  const int code = lead * 256 + trail;
  int lo = 0, hi = kRowCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const PinyinRow& row = kPinyinRows[mid];
    if (code > row.endLead * 256 + row.endTrail) lo = mid + 1;
    else if (code < row.startLead * 256 + row.startTrail) hi = mid - 1;
    else return row.initial == letter;
  }
  return FALSE;
}

BOOL MbcsCompare(const std::string& textPiece, const std::string& patternPiece) {
  std::vector<std::string> t = Characters(textPiece), p = Characters(patternPiece);
  if (t.size() != p.size()) return FALSE;
  for (size_t i = 0; i < t.size(); ++i) {
    const bool patternWide = p[i].size() == 2, textWide = t[i].size() == 2;
    // A two-byte pattern character matches only itself; a one-byte one matches a two-byte
    // character by initial and a one-byte character regardless of ASCII case.
    if (patternWide) {
      if (t[i] != p[i]) return FALSE;
    } else if (textWide) {
      char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i][0])));
      if (!GetPinyinInitial(static_cast<unsigned char>(t[i][0]), static_cast<unsigned char>(t[i][1]), letter))
        return FALSE;
    } else if (std::tolower(static_cast<unsigned char>(t[i][0])) != std::tolower(static_cast<unsigned char>(p[i][0]))) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL MatchPinyinFilter(const std::string& text, const std::string& pattern, BOOL substring, char wildcard) {
  // An empty text fails even against an empty pattern.
  if (text.empty() || static_cast<unsigned char>(wildcard) >= 0x80) return FALSE;  // an ASCII wildcard only
  if (pattern.empty()) return TRUE;

  enum Mode { prefix, suffix, prefixSuffix, contains, inner } mode = prefix;
  std::string head, tail;
  if (substring) {
    // Here the wildcard has no special meaning and is compared like other characters.
    mode = contains;
    head = pattern;
  } else {
    // With '*' as wildcard, "ab" and "ab*" test the start, "*ab" the end, "a*b" both, and "*ab*"
    // the inside. Two wildcards are accepted only at the two ends, so "a*b*" matches nothing.
    size_t wildcards = 0;
    for (char c : pattern) wildcards += c == wildcard;
    if (wildcards > 2) return FALSE;
    if (wildcards == 0) {
      head = pattern;
    } else if (wildcards == 1) {
      if (pattern.size() == 1) return TRUE;
      if (pattern.front() == wildcard) {
        mode = suffix;
        tail = pattern.substr(1);
      } else if (pattern.back() == wildcard) {
        head = pattern.substr(0, pattern.size() - 1);
      } else {
        mode = prefixSuffix;
        size_t at = pattern.find(wildcard);
        head = pattern.substr(0, at);
        tail = pattern.substr(at + 1);
      }
    } else {
      if (pattern.size() == 2) return TRUE;
      if (pattern.front() != wildcard || pattern.back() != wildcard) return FALSE;
      mode = inner;
      head = pattern.substr(1, pattern.size() - 2);
      // Each outer wildcard must cover at least one character: "*b*" matches "abc" but neither "b"
      // nor "ab".
      if (GetMbcsCharCount(text) < GetMbcsCharCount(head) + 2) return FALSE;
    }
  }

  const int textCount = GetMbcsCharCount(text);
  if (textCount < GetMbcsCharCount(head) || textCount < GetMbcsCharCount(tail)) return FALSE;

  switch (mode) {
    case prefix: return MbcsCompare(MbcsLeft(text, GetMbcsCharCount(head)), head);
    case suffix: return MbcsCompare(Right(text, GetMbcsCharCount(tail)), tail);
    case prefixSuffix:
      return MbcsCompare(MbcsLeft(text, GetMbcsCharCount(head)), head) &&
             MbcsCompare(Right(text, GetMbcsCharCount(tail)), tail);
    case contains: return Contains(text, head);
    case inner: {
      std::vector<std::string> chars = Characters(text);
      // The first and last characters are left out. The length check made for this mode ensures at
      // least three characters, so the subtraction cannot wrap.
      return Contains(Join(chars, 1, chars.size() - 2), head);
    }
  }
  return FALSE;
}
