#include "wallmap/IWallMapHost.h"

namespace {
// Answers while no main window is installed: no toolbar is made, none is
// styled.
class NoWallMapHost final : public IWallMapHost {
 public:
  QWidget* CreatePageToolbar(QWidget* /*parent*/, ToolbarVariant /*variant*/) override { return nullptr; }
  void SetPageStyle(QWidget* /*toolbar*/, bool /*on*/) override {}
  void SetButtonFace(QWidget* /*toolbar*/, Button /*button*/, int /*face*/) override {}
  CDeviceListDlg* MainDeviceList() override { return nullptr; }
  QWidget* MainWindow() override { return nullptr; }
};

NoWallMapHost g_idle;
IWallMapHost* g_host = &g_idle;
}  // namespace

IWallMapHost& WallMapHost() { return *g_host; }
void SetWallMapHost(IWallMapHost* host) { g_host = host ? host : &g_idle; }
