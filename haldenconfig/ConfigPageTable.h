#pragma once
// The configuration pages by index, their get and set commands, the answer
// messages and where the response callback routes each answer.
#include <QString>

namespace halden {

constexpr int kConfigPageCount = 13;

struct _CONFIG_PAGE_INFO {
  int nGetCmd;
  int nSetCmd;
  int nNameId;
  QString strName;  // empty until the container loads the name strings
};

// The page table; row index = page index (tree item data, page array index).
extern _CONFIG_PAGE_INFO g_arrConfigPage[kConfigPageCount];
// Replaces every row's name with its string in the current language.
void ReloadConfigPageNames();

// Page indexes with a behaviour of their own.
enum ConfigPageIndex {
  kPageGeneral = 0,
  kPageUser = 1,
  kPageTime = 2,
  kPageLan = 3,
  kPageRecord = 8,
  kPageMaintain = 10,
  kPageSystemInfo = 11,
  kPageStorage = 12,
};

// Commands whose request differs from a plain GetConfig, or that pages send.
enum {
  NVRCFG_SYSTEM_INFO = 3000,
  NVRCFG_LOG = 3005,
  NVRCFG_REBOOT = 3010,
  NVRCFG_GET_MAINTAIN = 3020,
  NVRCFG_SET_MAINTAIN = 3025,
  NVRCFG_STORAGE = 3500,
  NVRCFG_GET_STORAGE_POLICY = 3502,
};

// Answer messages, posted to the page with wParam = login handle and
// lParam = the answer's command word.
enum {
  WM_CFG_TRANSFER_STATUS = 1044,
  WM_SDK_STATUS_EVENT = 1046,
  WM_CFG_GENERAL = 1047,
  WM_CFG_USER = 1048,
  WM_CFG_TIME = 1049,
  WM_CFG_LAN = 1050,
  WM_CFG_RECORD = 1051,
  WM_CFG_EMAIL = 1052,  // handled by the e-mail page, never posted
  WM_CFG_SYSINFO = 1056,
  WM_CFG_STORAGE = 1057,
  WM_CFG_STORAGE_POLICY = 1058,
  WM_CFG_MAINTAIN = 1059,
};

// Where an answer goes: the page and its message; page -1 when dropped.
struct AnswerRoute {
  int page = -1;
  unsigned message = 0;
};
// Routes an answer by its command word: 3020 and 3500 by the whole word (so
// a refused answer to them is dropped), the others by bits 0-23 (3025 too:
// the timed-reboot rule's refusal is shown).
AnswerRoute RouteAnswer(int word);

constexpr int kCommandMask = 0xFFFFFF;
inline int CommandOf(int word) { return word & kCommandMask; }
inline bool IsRefused(int word) { return (static_cast<unsigned>(word) >> 24) != 0; }

}  // namespace halden
