/*
 * Builds a list of the files expected under the program folder, partly fixed and partly read from
 * the skin list, and tries to open each one. The full paths of those that fail are returned, and
 * the logging function writes one line for each.
 */
#include "app/ShippedFiles.h"

#include <fstream>

#include "core/AppUtils.h"
#include "core/Log.h"
#include "ptz/PtzPlugin.h"
#include "settings/RemoteConfigLibs.h"

namespace startup {
namespace {

// Opening for reading means a file that exists but cannot be read counts as missing too.
bool Exists(const std::string& path) {
  std::ifstream file(path);
  return file.good();
}

// The skin generator lists every picture it draws, one name a line.
std::vector<std::string> SkinPictures(const std::string& programDir) {
  std::vector<std::string> names;
  // If the list cannot be opened, no pictures are expected; skin.txt is itself in the fixed list
  // and is reported there.
  std::ifstream list(programDir + "Images/skin.txt");
  for (std::string line; std::getline(list, line);) {
    // On a CRLF line getline leaves the '\r', which would become part of the file name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back("Images/" + line);
  }
  return names;
}

}  // namespace

std::vector<std::string> MissingShippedFiles(const std::string& programDir) {
  std::vector<std::string> expected = {"Images/skin.txt",          "MapData/Point.png",
                                       "MapData/camera.png",       "MapData/camera_alarm.png",
                                       "HaldenLANG_EN.txt",        "HaldenLANG_TW.txt",
                                       remotecfg::kHaldenLibrary,  remotecfg::kTessarLibrary,
                                       remotecfg::kKavoCfgLibrary, ptz::kPluginFile};
  for (int n = 1; n <= 5; ++n) expected.push_back("Alarm" + std::to_string(n) + ".wav");
  for (std::string& picture : SkinPictures(programDir)) expected.push_back(std::move(picture));
  std::vector<std::string> missing;
  for (const std::string& name : expected)
    if (!Exists(programDir + name)) missing.push_back(programDir + name);
  return missing;
}

void LogMissingShippedFiles() {
  for (const std::string& path : MissingShippedFiles(GetProgramPath()))
    WriteLog(3, "Program file missing: %s", path.c_str());
}

}  // namespace startup
