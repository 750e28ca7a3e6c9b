#pragma once
// Config/TVWall.xml: the grid's line counts and the monitors, GBK text
// declared gb2312.
//
//   <TVWallInfo><TVWallX>rows</TVWallX><TVWallY>cols</TVWallY>
//     <MonitorList><Monitor><nIndex/>..<Status/><DevName/><DecName/></Monitor>..</MonitorList>
//   </TVWallInfo>
//
// The MonitorList is left out while there are no monitors. A file that is
// missing is replaced by the 2048-byte default (10 x 10); the grid keeps its
// counts for this run. A file that does not parse is moved aside and the
// next save writes a fresh document, so a layout change is never lost.
#include <tinyxml.h>

#include <functional>
#include <string>

#include "wallmap/TvWallModel.h"

namespace tvwall {

std::string FilePath();
// The exact default file: its text followed by zero bytes up to 2048.
std::string DefaultFile();

// Whether a device of that DevName exists (names that match none are
// dropped on load, as a monitor whose decoder is gone has none).
using DeviceExists = std::function<bool(const std::string& devName)>;

// Reads a loaded document into the model (the part of Load that reads
// the file's bytes, for the fuzz target).
void ReadDocument(const TiXmlDocument& doc, TvWallModel& model, const DeviceExists& exists);

// Reads the file into the model (line counts clamped to 1..20; an invalid
// count keeps the current one). False when the file did not load and the
// default was written in its place.
bool Load(TvWallModel& model, const DeviceExists& exists);
// Rewrites the file from the model: the line counts and the monitors; the
// file's other elements stay. False when it could not be written.
bool Save(const TvWallModel& model);

}  // namespace tvwall
