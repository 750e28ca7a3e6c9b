#pragma once
// The PTZ command texts the device-control route sends. Their bytes matter
// (cameras match the separator runs), so they are built here as whole strings
// and never through an XML writer.
#include <string>
#include <vector>

namespace ptz {

// A separator run: `tabs` tab characters followed by `blanks` blanks.
struct Sep {
  int tabs;
  int blanks;
};

// "<xml>" then each element preceded by the run, then the run and "</xml>".
std::string JoinElements(const std::vector<std::string>& elements, Sep sep);

// <cmd>name</cmd> alone.
std::string CmdText(const std::string& name, Sep sep);
// <cmd>name</cmd><panspeed>pan</panspeed><tiltspeed>tilt</tiltspeed>.
std::string MoveText(const std::string& name, int pan, int tilt, Sep sep);
// <cmd>name</cmd><preset>item</preset>.
std::string PresetText(const std::string& name, const std::string& item, Sep sep);
// <cmd>name</cmd><preset>n</preset><flag>1</flag>, plus the time range when
// withRange is set.
std::string SetPresetText(const std::string& name, int number, Sep sep);
std::string TimedSetText(const std::string& name, int number, int beginMin, int endMin, Sep sep);

// Texts without separators.
std::string FixedText(const std::string& name);  // <xml><cmd>name</cmd></xml>
extern const char kPresetListRequest[];          // "<xml>\n<cmd>GetPresetList</cmd>\n</xml>"

// The runs the panel and its pages use.
constexpr Sep kSepCardinal{8, 3};
constexpr Sep kSepDiagonal{9, 3};
constexpr Sep kSepCardinalStop{8, 2};
constexpr Sep kSepDiagonalStop{9, 2};
constexpr Sep kSepLens{8, 3};
constexpr Sep kSepStopMove{7, 2};
constexpr Sep kSepCallRow{7, 3};
constexpr Sep kSepPresetPage{5, 3};
constexpr Sep kSepSet{5, 2};
constexpr Sep kSepDelScan{4, 3};

}  // namespace ptz
