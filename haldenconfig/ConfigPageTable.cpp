/*
 * Holds the page table and maps an answer's command word to a page and a message.
 */
#include "haldenconfig/ConfigPageTable.h"

#include "haldenconfig/HaldenStrings.h"

namespace halden {

// Rows must stay in page-index order, not command order: 2510 stands in row 1 for kPageUser, 2505
// in row 2 for kPageTime.
_CONFIG_PAGE_INFO g_arrConfigPage[kConfigPageCount] = {
    {2500, 2520, 1031}, {2510, 2530, 1032}, {2505, 2525, 1033}, {2005, 2025, 1041}, {3700, 3720, 1045},
    {3725, 3725, 1046}, {3710, 3730, 1047}, {3715, 3735, 1048}, {3600, 3601, 1042}, {3005, 3005, 1050},
    {3020, 3025, 1051}, {3000, 3000, 1052}, {3500, 3500, 1053},
};

void ReloadConfigPageNames() {
  for (auto& row : g_arrConfigPage) {
    QString name = LoadStr(row.nNameId);
    // A missing string leaves the earlier name in place.
    if (!name.isEmpty()) row.strName = name;
  }
}

AnswerRoute RouteAnswer(int word) {
  switch (word) {  // routed by the whole word
    // A refused 3020 arrives with a non-zero top byte, for example 0x01000BCC. It matches nothing
    // here, and the masked switch below has no case for 3020, so it falls to the default route
    // with page -1.
    case NVRCFG_GET_MAINTAIN: return {kPageMaintain, WM_CFG_MAINTAIN};
    case NVRCFG_STORAGE: return {kPageStorage, WM_CFG_STORAGE};
    default: break;
  }
  switch (CommandOf(word)) {
    // The timed-reboot rule's refusal too: the page shows the verdict.
    case NVRCFG_SET_MAINTAIN:
    case NVRCFG_REBOOT: return {kPageMaintain, WM_CFG_MAINTAIN};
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
    default: return {};  // 3005, the e-mail and alarm pages, unknown
  }
}

}  // namespace halden
