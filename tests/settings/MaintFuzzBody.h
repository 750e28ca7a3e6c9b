#pragma once
// The fuzz entry of the maintenance page's reply readers, shared by the
// libFuzzer target and the seed test that every build runs.
#include <cstddef>
#include <cstdint>

namespace maint_fuzz {
int RepliesOne(const uint8_t* data, size_t size);
}
