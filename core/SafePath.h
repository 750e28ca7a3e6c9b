#pragma once
// Device names, addresses and ids become folder and file names of
// snapshots and recordings; some come from the cloud. Each one is made a
// single harmless path component first.
#include <string>

// GBK text made one path component: '/', '\\', ':', '*', '?', '"', '<', '>',
// '|', control characters and ".." become '_'; a double-byte character is
// kept whole only when its second byte is a valid GBK trail byte (0x40..0x7E,
// 0x80..0xFE: never '/', a line feed or another control character), else its
// lead byte becomes '_' and the next byte is judged on its own; an empty or
// all-dots name becomes "_".
std::string SafePathComponent(const std::string& gbk);
