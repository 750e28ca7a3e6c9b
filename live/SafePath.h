#pragma once
// Device names, addresses and ids become folder and file names of
// snapshots and recordings; some come from the cloud. Each one is made a
// single harmless path component first.
#include <string>

// GBK text made one path component: '/', '\\', control characters and ".."
// become '_' (double-byte characters are kept whole, whatever their second
// byte); an empty or all-dots name becomes "_".
std::string SafePathComponent(const std::string& gbk);
