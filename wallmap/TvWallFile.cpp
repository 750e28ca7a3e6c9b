/*
 * Moves the wall layout between the TV wall XML file and a TvWallModel. Load parses the file and
 * hands the document to ReadDocument, which fills in line counts and monitors; if parsing fails,
 * it puts a default file in place and leaves the model alone. Save goes the other way, editing the
 * stored document instead of building a new one, so elements it does not know survive. Neither
 * direction rebuilds the grid: after a load the caller still has to run the model's BuildCells
 * before cell numbers can be turned into pixels.
 */
#include "wallmap/TvWallFile.h"

#include <tinyxml.h>

#include <fstream>

#include "core/Log.h"
#include "core/XmlConfig.h"

namespace tvwall {
namespace {

constexpr const char* kFile = "TVWall.xml";
// A monitor covers at least one cell of at most 20 x 20.
constexpr size_t kMaxMonitors = TvWallModel::kMaxLines * TvWallModel::kMaxLines;
// Describes the same document as BuildDefault, 10 x 10 with an empty MonitorList; a change to one
// belongs in the other too.
constexpr const char* kDefaultText =
    "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<TVWallInfo>\n\t<TVWallX>10</TVWallX>\n\t<TVWallY>10</TVWallY>\n"
    "\t<MonitorList>\n\t</MonitorList>\n</TVWallInfo>";

void BuildDefault(TiXmlDocument& doc) {
  TiXmlElement* root = kavo::xml::NewDocument(doc, "TVWallInfo");
  kavo::xml::AddInt(root, "TVWallX", 10);
  kavo::xml::AddInt(root, "TVWallY", 10);
  kavo::xml::AddElement(root, "MonitorList");
}

int Int(const TiXmlElement* e) { return kavo::xml::ParseInt(GetXmlNodeText(e).c_str(), kFile, e->Value()); }

// Child elements may come in any order, unknown tags are skipped, and a missing one leaves the
// MonitorInfo default.
MonitorInfo ReadMonitor(const TiXmlElement* e, const DeviceExists& exists) {
  MonitorInfo m;
  for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const std::string tag = c->ValueStr();
    if (tag == "nIndex") m.nIndex = Int(c);
    else if (tag == "nBegin") m.nBegin = Int(c);
    else if (tag == "nEnd") m.nEnd = Int(c);
    else if (tag == "ptBx") m.box.l = Int(c);
    else if (tag == "ptBy") m.box.t = Int(c);
    else if (tag == "ptEx") m.box.r = Int(c);
    else if (tag == "ptEy") m.box.b = Int(c);
    else if (tag == "Status") m.Status = Int(c);
    else if (tag == "DevName") m.camera = GetXmlNodeText(c);
    else if (tag == "DecName") m.decoder = GetXmlNodeText(c);
  }
  // A name without a device is blanked, but the monitor keeps its place on the wall.
  if (!m.camera.empty() && !exists(m.camera)) m.camera.clear();
  if (!m.decoder.empty() && !exists(m.decoder)) m.decoder.clear();
  return m;
}

// Removes every child first, so that the new number does not end up beside old text or a comment.
// LinkEndChild hands the new node to the element, which then frees it.
void SetText(TiXmlElement* e, int value) {
  while (e->FirstChild()) e->RemoveChild(e->FirstChild());
  e->LinkEndChild(new TiXmlText(std::to_string(value)));
}

}  // namespace

std::string FilePath() { return kavo::xml::ConfigPath(kFile); }
std::string DefaultFile() { return kavo::xml::PaddedDefault(kDefaultText); }

bool Load(TvWallModel& model, const DeviceExists& exists) {
  const std::string path = FilePath();
  TiXmlDocument doc;
  if (!kavo::xml::LoadStoredFile(doc, path)) {
    // Tells a missing file from one that is there but does not load. Only the second is worth
    // keeping, and it has to be moved before the default is written to the same path.
    std::ifstream probe(path, std::ios::binary);
    if (probe.good()) {
      // Windows normally refuses to rename a file that is still open.
      probe.close();
      const std::string aside = path + ".damaged";
      std::rename(path.c_str(), aside.c_str());
      WriteLog(3, "Config file %s does not load; kept as %s", kFile, aside.c_str());
    }
    if (!kavo::xml::WritePaddedDefault(path, kDefaultText)) WriteLog(3, "Config file %s cannot be created", kFile);
    // The model was not touched, so a new one goes on with 8 x 8 although the file just written
    // says 10 x 10.
    return false;
  }
  ReadDocument(doc, model, exists);
  return true;
}

// Monitors are appended to those the model already holds, so pass a model without monitors to get
// exactly the file's list.
void ReadDocument(const TiXmlDocument& doc, TvWallModel& model, const DeviceExists& exists) {
  const TiXmlElement* root = doc.RootElement();
  if (!root) return;
  // Starting from the model's own counts means that an absent element changes nothing.
  int rows = model.Rows(), cols = model.Cols();
  for (const TiXmlElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement()) {
    const std::string tag = c->ValueStr();
    if (tag == "TVWallX") rows = Int(c);
    else if (tag == "TVWallY") cols = Int(c);
    else if (tag == "MonitorList")
      for (const TiXmlElement* m = c->FirstChildElement("Monitor"); m; m = m->NextSiblingElement("Monitor")) {
        // The limit is 20 x 20 = 400 and counts monitors already in the model. The break leaves
        // only the monitor loop, so line counts that follow the list are still read.
        if (model.Monitors().size() >= kMaxMonitors) {
          WriteLog(3, "Config file %s: more than %zu monitors, the rest ignored", kFile, kMaxMonitors);
          break;
        }
        model.Monitors().push_back(ReadMonitor(m, exists));
      }
  }
  if (rows < TvWallModel::kMinLines || rows > TvWallModel::kMaxLines || cols < TvWallModel::kMinLines ||
      cols > TvWallModel::kMaxLines)
    WriteLog(3, "Config file %s: line counts %d x %d outside 1..20, kept %d x %d", kFile, rows, cols, model.Rows(),
             model.Cols());
  // Each count is judged by itself: 30 x 12 keeps the current rows and takes the 12 columns.
  model.SetLines(rows, cols);
}

bool Save(const TvWallModel& model) {
  const std::string path = FilePath();
  TiXmlDocument doc;
  if (!kavo::xml::LoadForWrite(doc, path, BuildDefault, true)) return false;
  TiXmlElement* root = doc.RootElement();
  // The old list goes out whole and is rebuilt from the model below; with no monitors it simply
  // stays out.
  if (TiXmlElement* old = root->FirstChildElement("MonitorList")) root->RemoveChild(old);
  for (TiXmlElement* c = root->FirstChildElement(); c; c = c->NextSiblingElement()) {
    if (c->ValueStr() == "TVWallX") SetText(c, model.Rows());
    else if (c->ValueStr() == "TVWallY") SetText(c, model.Cols());
  }
  if (!model.Monitors().empty()) {
    TiXmlElement* list = kavo::xml::AddElement(root, "MonitorList");
    for (const MonitorInfo& m : model.Monitors()) {
      TiXmlElement* e = kavo::xml::AddElement(list, "Monitor");
      kavo::xml::AddInt(e, "nIndex", m.nIndex);
      kavo::xml::AddInt(e, "nBegin", m.nBegin);
      kavo::xml::AddInt(e, "nEnd", m.nEnd);
      kavo::xml::AddInt(e, "ptBx", m.box.l);
      kavo::xml::AddInt(e, "ptBy", m.box.t);
      kavo::xml::AddInt(e, "ptEx", m.box.r);
      kavo::xml::AddInt(e, "ptEy", m.box.b);
      kavo::xml::AddInt(e, "Status", m.Status);
      kavo::xml::AddText(e, "DevName", m.camera);
      kavo::xml::AddText(e, "DecName", m.decoder);
    }
  }
  return kavo::xml::Save(doc, path);
}

}  // namespace tvwall
