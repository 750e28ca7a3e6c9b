#pragma once
// The bodies of the libFuzzer targets of the peer-facing XML parsers. Each
// fuzzer binary calls one from its LLVMFuzzerTestOneInput; the seed tests
// call them all under g++ and the sanitizers.
#include <cstddef>
#include <cstdint>

namespace kavo::fuzz {

// The gate under both limits, then TinyXML over whatever it admits (so the
// gate's promise to the recursive parser is checked too), and the talk
// parameters parser.
int XmlGateOne(const uint8_t* data, size_t size);
// Every ONVIF reply parser and the WS-Discovery answer parser.
int OnvifRepliesOne(const uint8_t* data, size_t size);
// The cloud account replies: the device list and the device state.
int CloudRepliesOne(const uint8_t* data, size_t size);

}  // namespace kavo::fuzz
