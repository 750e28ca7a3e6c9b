#pragma once
// Records of a device found by the LAN search. The model text of the found
// block decides the type and how many records it becomes: a video server
// gives one record per encoder stream, a decoder goes to the "Decoder"
// group without streams, recorders and cameras give one record each. The
// automatic add at start and the page's batch add build through here.
#include <string>
#include <vector>

#include "core/Records.h"

enum class FoundModel { kVideoServer, kDecoder, kDecoderM, kNvr, kVekNvr, kIpc };

// The first matching row of the model table wins.
FoundModel ClassifyFoundModel(const char* model);
int FoundModelDevType(FoundModel model);
inline bool IsDecoderModel(FoundModel m) { return m == FoundModel::kDecoder || m == FoundModel::kDecoderM; }

// PtzAddr of a new record: the number of records before it plus one, 0
// above 255.
int NextPtzAddr(size_t recordsBefore);

// The fields every record of a found device gets from its block (serial,
// address as DevId and IPAddr, network fields, ports, status), the block
// copy and its result index. Login and group are the caller's.
DevInfo FoundDevBase(const _FINDRA_DEV_INFO& block, long index);

// The record(s) of `base` (FoundDevBase plus login, group and PtzAddr) by
// the model text of its block copy. Decoders get the "Decoder" group.
std::vector<DevInfo> BuildFoundDevRecords(const DevInfo& base);

// The five stream records of a video server: DevName "%s-%s" of `prefix`
// and strings 588..592, Resolution "10".."40" and "cif".
std::vector<DevInfo> VideoServerStreams(const DevInfo& base, const std::string& prefix);

extern const char kDecoderGroupName[];  // "Decoder"
