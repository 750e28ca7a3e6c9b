#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CTVWallManager : public QWidget {
 public:
  explicit CTVWallManager(const QRect& rect, QWidget* parent) : QWidget(parent) {
    setObjectName("CTVWallManager");
    setGeometry(rect);
    placeholder::Record("CTVWallManager::CTVWallManager");
  }
  void ResizeDlg(BOOL /*bMax*/) { placeholder::Record("CTVWallManager::ResizeDlg"); }
};
