#pragma once
// Panels that float over the main window (the PTZ panel, the alarm pop-up).
// They are made with the main window as their owner, so that a window
// manager keeps them above it even when it fills the screen. A window
// manager minimises such a panel together with its owner (the whole group
// goes, from the owner down): a panel minimised by its title bar's button
// would leave the operator a black screen. So a panel minimised while the
// program did not minimise the main window itself gives the main window
// back and hides; the operator opens it again with its own button.
#include <Qt>

class QWidget;

namespace kavo::ui {

// On top, a title and a close button; made with the main window as parent.
Qt::WindowFlags FloatingPanelFlags(Qt::WindowType kind);

// Watches the panel's minimising as above.
void KeepOwnerWhenPanelMinimized(QWidget* panel);

// The program's own minimising of its main window (its title bar button,
// the help): the panels go with it and come back with it.
void MinimizeMainWindow(QWidget* mainWindow);
// Called when the main window's state changes: a restored window is no
// longer minimised by the program.
void MainWindowStateChanged(QWidget* mainWindow);

}  // namespace kavo::ui
