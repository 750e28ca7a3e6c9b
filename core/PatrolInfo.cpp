/*
 * Moves tours between PatrolInfo.xml and a list of PatrolInfo. Loading rebuilds the whole list,
 * while saving replaces one tour in both the list and the parsed file, then writes the file back.
 * In memory a TV pane key carries its stream as a suffix; in the file the same fact is a
 * StreamType attribute, so ReadPoint joins the two and BuildTour splits them again through
 * ParseStreamName.
 */
#include "core/PatrolInfo.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/Log.h"
#include "core/XmlConfig.h"
#include "sys/TextCodec.h"

char g_szMainStream[64] = "MainStream";
char g_szSubStream[64] = "SubStream";

namespace {

constexpr const char* kFile = "PatrolInfo.xml";
constexpr const char* kDefaultText =
    "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n\t\t\t\t\t\t   <PatrolList>\n\t\t\t\t\t\t   </PatrolList>";

// Loads the file; a file that does not parse is kept aside, never overwritten unseen.
bool LoadDoc(TiXmlDocument& doc, const std::string& path) {
  if (kavo::xml::LoadWithRoot(doc, path, "PatrolList")) return true;
  std::ifstream probe(path, std::ios::binary);
  if (probe.good()) {
    probe.close();
    const std::string aside = path + ".damaged";
    std::rename(path.c_str(), aside.c_str());
    WriteLog(3, "Config file %s does not parse; kept as %s", kFile, aside.c_str());
  }
  return false;
}

const TiXmlElement* FindTourElement(TiXmlElement* root, const char* name) {
  for (TiXmlElement* p = root->FirstChildElement("Patrol"); p; p = p->NextSiblingElement("Patrol")) {
    const TiXmlElement* n = p->FirstChildElement("DecodeName");
    if (n && GetXmlNodeText(n) == name) return p;
  }
  return nullptr;
}

void ReadPoint(const TiXmlElement* e, bool playerTour, PatrolPointInfo& point) {
  for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const std::string tag = c->ValueStr();
    const std::string text = GetXmlNodeText(c);
    if (tag == "DispMode") {
      kavo::xml::CopyToField(point.DispMode, sizeof point.DispMode, text, kFile, "DispMode");
    } else if (tag == "StayTime") {
      kavo::xml::CopyToField(point.StayTime, sizeof point.StayTime, text, kFile, "StayTime");
    } else if (tag.compare(0, 7, "DevName") == 0 && tag.size() <= 9) {
      const int i = std::atoi(tag.c_str() + 7);
      // Accepts 1 to 16 written without padding: "DevName01" parses as 1 but fails the comparison
      // with "1", and "DevName17" is out of range.
      if (i < 1 || i > 16 || std::to_string(i) != tag.substr(7)) continue;
      std::string key = text;
      int streamType = 0;
      if (!playerTour && !key.empty() && c->QueryIntAttribute("StreamType", &streamType) == TIXML_SUCCESS) {
        // A pane key too long for its suffix would lose the suffix or its tail: refused.
        if (key.size() > kMaxPaneKey) {
          WriteLog(3, "Config: %s pane key longer than %d bytes, left empty", kFile, static_cast<int>(kMaxPaneKey));
          continue;
        }
        // The longer suffix, ":MainStream", has 11 characters, so a key of 244 bytes with it and
        // the closing zero exactly fills the 256-byte field. Longer stream words would need a
        // smaller kMaxPaneKey.
        key += std::string(":") + (streamType != 0 ? g_szSubStream : g_szMainStream);
      }
      kavo::xml::CopyToField(point.DevName[i - 1], sizeof point.DevName[i - 1], key, kFile, tag.c_str());
    }
  }
}

// The caller owns the returned element until it links it into a document. DecodeName is written
// before the points because LoadPatrolInfo needs it first.
TiXmlElement* BuildTour(const char* name, const std::vector<PatrolPointInfo>& points) {
  auto* tour = new TiXmlElement("Patrol");
  kavo::xml::AddText(tour, "DecodeName", name);
  for (const PatrolPointInfo& p : points) {
    TiXmlElement* point = kavo::xml::AddElement(tour, "Point");
    kavo::xml::AddText(point, "StayTime", p.StayTime);
    kavo::xml::AddText(point, "DispMode", p.DispMode);
    for (int i = 0; i < 16; ++i) {
      char key[256] = {};
      int stream = 0;
      // A camera key without a colon comes back whole with stream 1, so a player tour is stored
      // with StreamType 1, which ReadPoint ignores for such tours.
      if (p.DevName[i][0]) ParseStreamName(p.DevName[i], key, &stream);
      TiXmlElement* e = kavo::xml::AddText(point, ("DevName" + std::to_string(i + 1)).c_str(), key);
      if (key[0]) e->SetAttribute("StreamType", stream);
    }
  }
  return tour;
}

void RemoveFirst(std::list<PatrolInfo>& list, const char* name) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (std::strcmp(it->DecodeName, name) == 0) {
      list.erase(it);
      return;
    }
  }
}

}  // namespace

std::list<PatrolInfo>& PatrolList() {
  static std::list<PatrolInfo> tours;
  return tours;
}

int ParseStreamName(const char* key, char* name, int* stream) {
  if (!key || !name || !stream) return -1;
  name[0] = '\0';
  // The last colon is taken, so the key may hold colons itself: "cam:3:SubStream" gives "cam:3"
  // and 1, while "cam:3" alone stays whole with stream 0.
  const char* colon = std::strrchr(key, ':');
  if (!colon || colon == key) {
    kavo::CopyText(name, 256, key);
    *stream = 1;
    return -2;
  }
  const char* tail = colon + 1;
  if (std::strcmp(tail, g_szMainStream) == 0 || std::strcmp(tail, g_szSubStream) == 0) {
    kavo::CopyText(name, 256, std::string_view(key, static_cast<size_t>(colon - key)));
    *stream = std::strcmp(tail, g_szSubStream) == 0 ? 1 : 0;
  } else {
    kavo::CopyText(name, 256, key);
    *stream = 0;
  }
  return 0;
}

std::string PatrolFilePath() { return kavo::xml::ConfigPath(kFile); }

std::string DefaultPatrolFile() { return kavo::xml::PaddedDefault(kDefaultText); }

// The pointer aims into the list and dangles once LoadPatrolInfo clears it or SavePatrolInfo
// replaces that tour.
const PatrolInfo* FindPatrol(const std::list<PatrolInfo>& list, const char* name) {
  for (const PatrolInfo& t : list)
    if (std::strcmp(t.DecodeName, name) == 0) return &t;
  return nullptr;
}

int LoadPatrolInfo(std::list<PatrolInfo>& list) {
  // Cleared before the file is read, so the list is empty whenever -1 is returned.
  list.clear();
  const std::string path = PatrolFilePath();
  TiXmlDocument doc;
  if (!LoadDoc(doc, path)) {
    if (!kavo::xml::WritePaddedDefault(path, kDefaultText)) WriteLog(3, "Config file %s cannot be created", kFile);
    return -1;
  }
  for (const TiXmlElement* t = doc.RootElement()->FirstChildElement("Patrol"); t; t = t->NextSiblingElement("Patrol")) {
    PatrolInfo tour{};
    bool playerTour = false;
    for (const TiXmlElement* c = t->FirstChildElement(); c; c = c->NextSiblingElement()) {
      if (c->ValueStr() == "DecodeName") {
        const std::string name = GetXmlNodeText(c);
        kavo::xml::CopyToField(tour.DecodeName, sizeof tour.DecodeName, name, kFile, "DecodeName");
        // Must be known before the first Point is read: it decides whether ReadPoint appends
        // stream suffixes, so DecodeName has to precede the points in the file.
        playerTour = name.find("Player") != std::string::npos;
      } else if (c->ValueStr() == "Point") {
        PatrolPointInfo point;
        // Zero-filled so that tags absent from the file leave empty strings.
        std::memset(&point, 0, sizeof point);
        ReadPoint(c, playerTour, point);
        tour.lstPoint.push_back(point);
      }
    }
    list.push_back(std::move(tour));
  }
  return 0;
}

int SavePatrolInfo(const char* name, const std::vector<PatrolPointInfo>& points, std::list<PatrolInfo>& list) {
  const std::string path = PatrolFilePath();
  // The list changes before the file is opened, so it holds the new state even when -1 is
  // returned. `name` must not point into the list's own tour, because that tour is freed here and
  // `name` is still used below.
  RemoveFirst(list, name);
  if (!points.empty()) {
    PatrolInfo tour{};
    kavo::CopyField(tour.DecodeName, name);
    tour.lstPoint.assign(points.begin(), points.end());
    list.push_back(std::move(tour));
  }
  TiXmlDocument doc;
  if (!LoadDoc(doc, path)) {
    WriteLog(-2, "Failed to load file, %s", path.c_str());
    return -1;
  }
  TiXmlElement* root = doc.RootElement();
  const TiXmlElement* old = FindTourElement(root, name);
  if (points.empty()) {
    // Returns without writing the file.
    if (!old) return 1;
    root->RemoveChild(const_cast<TiXmlElement*>(old));
  } else {
    // RemoveChild deletes the old element, and LinkEndChild takes ownership of the new one. The
    // tour goes last in the file, as it does in the list.
    if (old) root->RemoveChild(const_cast<TiXmlElement*>(old));
    root->LinkEndChild(BuildTour(name, points));
  }
  return kavo::xml::Save(doc, path) ? 0 : -1;
}
