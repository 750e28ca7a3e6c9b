#include "SkinFiles.h"

#include <QFileInfo>
#include <QImageReader>

#include <cctype>

#include "sys/AppPaths.h"
#include "sys/TextCodec.h"

namespace kavo::ui {
namespace {

// The file-system name of a path: the bytes as they are when they name a
// file, else the GBK text converted to UTF-8.
QString FileSystemName(const std::string& path) {
  QString raw = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
  if (QFileInfo(raw).isFile()) return raw;
  std::string utf8;
  if (kavo::GbkToUtf8(path, utf8)) return QString::fromStdString(utf8);
  return raw;
}

}  // namespace

QImage LoadImageFile(const std::string& path) {
  if (path.empty()) return {};
  QString name = FileSystemName(path);
  if (!QFileInfo(name).isFile()) return {};
  QImageReader reader(name);
  reader.setAutoTransform(false);
  return reader.read();  // null when it does not decode
}

bool ImageFileExists(const std::string& path) { return !path.empty() && QFileInfo(FileSystemName(path)).isFile(); }

std::string ResourceImageName(UINT id, const char* type) {
  std::string ext = type && *type ? type : "png";
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "res/" + std::to_string(id) + "." + ext;
}

QImage LoadResourceImage(UINT id, const char* type) {
  return LoadImageFile(kavo::ProgramDir() + "Images/" + ResourceImageName(id, type));
}

}  // namespace kavo::ui
