#pragma once
// Where the skin's pictures are and how they are read. Named pictures live in
// the program folder's "Images/" ("Images/Pagebk.jpg", "Images/tab1.png",
// "Images/bar.bmp"); the numbered pictures that buttons load by resource id
// live beside them as "Images/res/<id>.<type>", e.g. resource 131 of type
// "PNG" is "Images/res/131.png".
#include <QImage>

#include <string>

#include "sys/WinTypes.h"

namespace kavo::ui {

// Reads an image file. The path may be in the program's narrow text (GBK,
// as names typed by the operator are kept) or in the file system's own
// bytes (as the program folder is found); both are tried. A null image when
// the file is missing or does not decode.
QImage LoadImageFile(const std::string& path);

// True when the path names an existing file (either spelling, as above).
bool ImageFileExists(const std::string& path);

// "res/<id>.<type in lower case>", relative to an Images folder.
std::string ResourceImageName(UINT id, const char* type);

// The picture of a numbered resource, from the program folder's Images.
QImage LoadResourceImage(UINT id, const char* type);

}  // namespace kavo::ui
