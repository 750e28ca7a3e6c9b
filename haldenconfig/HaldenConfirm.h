#pragma once
// The OK/Cancel question asked before a step that destroys data on the
// recorder, in the system message box captioned with the library's title.
#include <QString>

class QWidget;

namespace halden {

// True when the operator pressed OK.
bool ConfirmDestructive(QWidget* parent, const QString& text);

}  // namespace halden
