#pragma once
// The folder browser and the file-open dialog of the pages. Headless tests
// answer them in-process (as the message boxes are answered through the
// dialog service), so no modal dialog waits for a person.
#include <QString>

#include <functional>

class QWidget;

namespace kavo::ui {

struct PickRequest {
  enum Kind { Folder, OpenFile } kind = Folder;
  QWidget* parent = nullptr;
  QString title;
  QString filter;  // OpenFile only ("avi Files (*.avi)")
};

// The chosen folder or file; empty when the operator cancelled.
QString Pick(const PickRequest& request);

using PickHandler = std::function<QString(const PickRequest&)>;
// Replaces the handler (an empty one restores the real dialogs); returns
// the previous one.
PickHandler SetPickHandler(PickHandler handler);

}  // namespace kavo::ui
