#pragma once
// Video tours (called patrols in the program's texts) and their file
// Config/PatrolInfo.xml. Player tours are named "Player-N" (main screen) or
// "PlayerExK-N" (extension screen K) after the window they run in; each
// point names one camera by its device key. TV tours are named after a
// decoder; each point holds a layout code and up to 16 pane keys, each
// followed by ":MainStream" or ":SubStream".
#include <list>
#include <string>
#include <vector>

struct PatrolPointInfo {
  char DispMode[128];  // TV tours: "0" one pane, "1" four, "9" nine, "16" sixteen
  char StayTime[128];  // decimal seconds
  char DevName[16][256];
};

struct PatrolInfo {
  char DecodeName[256];
  std::list<PatrolPointInfo> lstPoint;
};

extern char g_szMainStream[64];  // "MainStream"
extern char g_szSubStream[64];   // "SubStream"

// Every tour, in file order; the tour page fills it and the video managers,
// the add-tour dialog and the TV wall read it (UI thread).
std::list<PatrolInfo>& PatrolList();

// Splits a pane key "X:MainStream" / "X:SubStream" into X and 0 / 1.
// -1 for a missing argument; -2 (whole key, stream 1) for a key without a
// colon or with the colon first; otherwise 0, with the whole key and
// stream 0 when the suffix is neither word. `name` holds at least 256 bytes.
int ParseStreamName(const char* key, char* name, int* stream);

// The longest pane key that still takes a stream suffix in its field.
constexpr size_t kMaxPaneKey = 256 - 1 - 11;

std::string PatrolFilePath();
// The exact 2048-byte default file (text then zero bytes).
std::string DefaultPatrolFile();

// Rebuilds `list` from the file: 0, or -1 when the file had to be created.
int LoadPatrolInfo(std::list<PatrolInfo>& list);
// Writes the tour `name` from `points` (none: the tour is removed) into
// `list` (the tour moves to the end) and into the file. 0 when the file
// was written, -1 when it cannot be loaded, 1 when there was nothing to
// remove from it.
int SavePatrolInfo(const char* name, const std::vector<PatrolPointInfo>& points, std::list<PatrolInfo>& list);

// The tour of that name (exact, first match); null when there is none.
const PatrolInfo* FindPatrol(const std::list<PatrolInfo>& list, const char* name);
