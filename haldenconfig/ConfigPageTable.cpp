#include "haldenconfig/ConfigPageTable.h"

#include "haldenconfig/HaldenStrings.h"

namespace halden {

_CONFIG_PAGE_INFO g_arrConfigPage[kConfigPageCount] = {
    {2500, 2520, 1031, QStringLiteral("常规设置")},
    {2510, 2530, 1032, QStringLiteral("用户设置")},
    {2505, 2525, 1033, QStringLiteral("时间设置")},
    {2005, 2025, 1041, QStringLiteral("以太网设置")},
    {3700, 3720, 1045, QStringLiteral("邮件设置")},
    {3725, 3725, 1046, QStringLiteral("移动监测")},
    {3710, 3730, 1047, QStringLiteral("视频流失")},
    {3715, 3735, 1048, QStringLiteral("报警预约")},
    {3600, 3601, 1042, QStringLiteral("录像设置")},
    {3005, 3005, 1050, QStringLiteral("日志信息")},
    {3020, 3025, 1051, QStringLiteral("维护设置")},
    {3000, 3000, 1052, QStringLiteral("系统信息")},
    {3500, 3500, 1053, QStringLiteral("外设")},
};

void ReloadConfigPageNames() {
  for (auto& row : g_arrConfigPage) {
    QString name = LoadStr(row.nNameId);
    if (!name.isEmpty()) row.strName = name;
  }
}

AnswerRoute RouteAnswer(int word) {
  switch (word) {  // routed by the whole word
    case NVRCFG_GET_MAINTAIN:
    case NVRCFG_SET_MAINTAIN: return {kPageMaintain, WM_CFG_MAINTAIN};
    case NVRCFG_STORAGE: return {kPageStorage, WM_CFG_STORAGE};
    default: break;
  }
  switch (CommandOf(word)) {
    case 2005:
    case 2025: return {kPageLan, WM_CFG_LAN};
    case 2500:
    case 2520: return {kPageGeneral, WM_CFG_GENERAL};
    case 2505:
    case 2525: return {kPageTime, WM_CFG_TIME};
    case 2510:
    case 2530: return {kPageUser, WM_CFG_USER};
    case NVRCFG_SYSTEM_INFO: return {kPageSystemInfo, WM_CFG_SYSINFO};
    case NVRCFG_GET_STORAGE_POLICY:
    case 3501:  // the recorder's verdict on a format
    case 3503: return {kPageStorage, WM_CFG_STORAGE_POLICY};
    case 3600:
    case 3601: return {kPageRecord, WM_CFG_RECORD};
    default: return {};  // 3005, 3010, 3501, the e-mail and alarm pages, unknown
  }
}

}  // namespace halden
