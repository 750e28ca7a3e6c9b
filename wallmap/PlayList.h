#pragma once
// The play lists a network decoder is given: one camera dropped on a TV-wall
// monitor, or the decoder tour configured for the decoder. The texts are
// what the decoder parses, byte for byte (note the two blanks after
// "PlayEntry" and before "RtspOverTcp"). Attribute values are XML-escaped,
// so a password with '"', '<' or '&' reaches the decoder intact instead of
// breaking the list or adding attributes.
#include <list>
#include <string>

#include "core/PatrolInfo.h"
#include "core/Records.h"
#include "sdk/mirtel/DecoderCommands.h"

namespace playlist {

using mirtel::kCmdDecoderPlayList;
using mirtel::kCmdDecoderStop;
using mirtel::kDecoderFlag;
constexpr const char* kMsgType = mirtel::kDecoderMsgType;

// One entry for the camera `dev`; index 0 or below: no PlayIndex.
std::string FormatEntry(const DevInfo& dev, bool subStream, int index);
// The entry of a camera key ("Name:MainStream" / "Name:SubStream"); the last
// device of that name gives it; empty when none has the name.
std::string BuildPlayEntry(const DevInfoList& devices, const std::string& key, int index);
// The one-camera list: always the camera's main stream.
std::string BuildCameraPlayList(const DevInfoList& devices, const std::string& camera);
// The tour list of the decoder named `decoder` (the last tour for it
// counts); empty when there is none.
std::string BuildPatrolPlayList(const DevInfoList& devices, const std::list<PatrolInfo>& tours,
                                const std::string& decoder);
// The list as it may be logged: every Password value emptied.
std::string MaskPasswords(const std::string& text);

}  // namespace playlist
