#pragma once
// Whether the process may be dumped. The program holds passwords and digests
// in memory; a core file (or a core handed to a crash collector) would carry
// whatever secret memory did not keep out, so none is written unless the
// operator asks for one with KAVO_CORE_DUMPS=1. The program's own crash
// report is written either way.

namespace kavo {

constexpr char kCoreDumpsVariable[] = "KAVO_CORE_DUMPS";

// Without the operator's request: the core file size limit to 0 and the
// process not dumpable (no core, also not to a collector behind a pipe).
// True when core files stay allowed.
bool ApplyCoreDumpChoice();

}  // namespace kavo
