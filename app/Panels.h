#pragma once
// Every panel and service the main window owns. A subsystem that replaces
// a placeholder changes its line here, so the main window stays untouched.
#include "app/placeholders/CAlarmListDlg.h"
#include "app/placeholders/CAlmActDlg.h"
#include "app/placeholders/CCfgManagerDlg.h"
#include "app/placeholders/CDeviceListDlg.h"
#include "app/placeholders/CDrawTVwallDlg.h"
#include "app/ui/CLogToolDlg.h"
#include "app/placeholders/CMapManagerDlg.h"
#include "app/placeholders/CPTZDlg.h"
#include "app/placeholders/CPageDlg.h"
#include "app/placeholders/CSearchAlarmDlg.h"
#include "app/placeholders/CSearchRecDlg.h"
#include "app/placeholders/CSysSettingDlg.h"
#include "app/placeholders/CTVWallManager.h"
#include "app/placeholders/CVideoManagerDlg.h"
#include "app/placeholders/CVideoToolbarDlg.h"
#include "app/placeholders/Services.h"
