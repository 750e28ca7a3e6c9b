// The string tables as shipped (the program's sys/strings/*.tsv and the
// recorder configuration library's own): English that reads as English, and
// Traditional Chinese in the words a Traditional Chinese reader uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Row {
  std::string where;  // file:id
  std::string simplified, english, traditional;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> cols;
  std::stringstream in(line);
  for (std::string col; std::getline(in, col, '\t');) cols.push_back(col);
  return cols;
}

void ReadLines(const fs::path& file, const std::function<void(const std::vector<std::string>&)>& take) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') take(Split(line));
}

// Every row: the program's tables (id, Simplified, English, Traditional)
// and the library's language files (id, text).
std::vector<Row> Rows() {
  std::vector<Row> rows;
  const fs::path top = KAVO_SOURCE_DIR;
  for (const auto& e : fs::directory_iterator(top / "sys/strings")) {
    if (e.path().extension() != ".tsv") continue;
    ReadLines(e.path(), [&](const std::vector<std::string>& c) {
      if (c.size() >= 4) rows.push_back({e.path().filename().string() + ":" + c[0], c[1], c[2], c[3]});
    });
  }
  const fs::path halden = top / "haldenconfig/strings";
  ReadLines(halden / "HaldenLANG_EN.txt", [&](const std::vector<std::string>& c) {
    if (c.size() >= 2) rows.push_back({"HaldenLANG_EN.txt:" + c[0], "", c[1], ""});
  });
  ReadLines(halden / "HaldenLANG_TW.txt", [&](const std::vector<std::string>& c) {
    if (c.size() >= 2) rows.push_back({"HaldenLANG_TW.txt:" + c[0], "", "", c[1]});
  });
  return rows;
}

TEST(StringTables, HoldEveryTable) {
  const std::vector<Row> rows = Rows();
  EXPECT_GT(rows.size(), 1000u) << "the tables were not found under " KAVO_SOURCE_DIR;
}

// English that operators found wrong or unidiomatic, as the tables held it.
TEST(StringTables, EnglishHoldsNoneOfTheWrongForms) {
  const char* wrong[] = {"Moving", "Start to select the fragment of device record", "Alarm action", "Voice talk",
                         "Full/Normal", "Full Display", "Boot Automatically", "Save path:", "Add device success!",
                         "Remove device success!", "Add role success!", "Add user group success!", "Add user success!",
                         "Query complete!Total", "Please select device from device list in the left!",
                         "Double click record to playback!", "Bytes(-1 means no limitation)", "H", "M", "S",
                         "Red: Alarm Record", "Green : Plan Record", "Gray : No Record", "Four-screen Sync Playback",
                         "Alarm queries", "Manual alarm", "All Alarm", "Video block", "Video lost",
                         "Free Space Lacking", "USB not Ready", "SD1 not Ready", "SD2 not Ready",
                         "Alarm input high to low", "Alarm input low to high", "Note:# is not allowed", "Device number",
                         "Domain", "Begin to search", "Serial NO.", "GO", "Time/Alarm Set", "Broadcast Set",
                         "Forward Service Setting", "Switch Stream", "Run The Video Switch Server",
                         "Control of all equipment", "Original Device", "Sec.", "COM Port ID(1-255)", "Property",
                         "Back", "Start Selecting a Device Recording Clip", "Stop Selecting the Device Recording Clip",
                         "File System Version", "Stream Switching", "Start the extended screen functionality",
                         "Broadcast Device", "The patrol stay time must be longer than 10 s.", "Time span", "1024*768",
                         "1280*1024", "Domain Name", "Drive",
                         // The strategy page's captions, some with a colon and some without.
                         "Record video:", "Record time per file:", "Enabled:", "Motion record time:",
                         "Pre-record time:", "Alarm input record time:"};
  // Toolbar and menu tips that said too little of what the click does.
  const std::pair<const char*, const char*> wrongById[] = {{"tours.tsv:309", "Patrol"},
                                                           {"tours.tsv:302", "Stop"},
                                                           {"live.tsv:940", "Stop"},
                                                           // The time bar's scales, read as "h _m _s".
                                                           {"search.tsv:1092", "h"},
                                                           {"search.tsv:1093", "m"},
                                                           {"search.tsv:1094", "s"}};
  std::string found;
  for (const Row& r : Rows())
    for (const auto& [where, text] : wrongById)
      if (r.where == where && r.english == text) found += r.where + ": \"" + r.english + "\"\n";
  for (const Row& r : Rows())
    for (const char* w : wrong)
      if (r.english == w) found += r.where + ": \"" + r.english + "\"\n";
  // "success!" boxes and "Without ... permission" boxes, whatever their object.
  for (const Row& r : Rows())
    if (r.english.find("success!") != std::string::npos || r.english.rfind("Without ", 0) == 0 ||
        r.english.find(",please") != std::string::npos || r.english.find("in the left") != std::string::npos)
      found += r.where + ": \"" + r.english + "\"\n";
  EXPECT_EQ(found, "");
}

// The text with every occurrence of a word taken out: a right word may hold
// the wrong one (網域名稱 holds 域名).
std::string WithoutWord(std::string text, const std::string& word) {
  for (size_t at; (at = text.find(word)) != std::string::npos;) text.erase(at, word.size());
  return text;
}

// Mainland words written in Traditional characters, and the word a
// Traditional Chinese reader uses for the same thing.
TEST(StringTables, TraditionalChineseUsesTheWordsOfItsReaders) {
  struct Word {
    const char* mainland;
    const char* own;
  };
  const Word words[] = {
      {"視頻", "視訊"},     {"在線", "線上"},           {"信息", "資訊"},       {"服務器", "伺服器"},
      {"文件", "檔案"},     {"默認", "預設"},           {"登錄", "登入"},       {"屏幕", "螢幕"},
      {"網絡", "網路"},     {"軟件", "軟體"},           {"硬盤", "硬碟"},       {"磁盤", "磁碟"},
      {"程序", "程式"},     {"數據", "資料"},           {"設置", "設定"},       {"窗口", "視窗"},
      {"菜單", "選單"},     {"字節", "位元組"},         {"打開", "開啟"},       {"運行", "執行"},
      {"音頻", "音訊"},     {"錄像", "錄影"},           {"報警", "警報"},       {"主屏", "主螢幕"},
      {"雲臺", "雲台"},     {"用戶", "使用者"},         {"字符", "字元"},       {"賬號", "帳號"},
      {"設備", "裝置"},     {"添加", "新增"},           {"配置", "設定"},       {"保存", "儲存"},
      {"地址", "位址"},     {"列表", "清單"},           {"存儲", "儲存"},       {"碼流", "串流"},
      {"搜索", "搜尋"},     {"端口", "連接埠"},         {"協議", "協定"},       {"批量", "批次"},
      {"遠程", "遠端"},     {"網關", "閘道"},           {"掩碼", "遮罩"},       {"獲取", "取得"},
      {"分辨率", "解析度"}, {"告警", "警報"},           {"鼠標", "滑鼠"},       {"緩存", "快取"},
      {"域名", "網域名稱"}, {"固件", "韌體"},           {"硬件", "硬體"},       {"重啟", "重新啟動"},
      {"攝像", "攝影"},     {"信號", "訊號"},           {"抓拍", "快照"},       {"抓圖", "快照"},
      {"當前", "目前"},     {"高級", "進階"},           {"創建", "建立"},       {"序列號", "序號"},
      {"計算機", "電腦"},   {"加載", "載入"},           {"插件", "外掛程式"},   {"導入", "匯入"},
      {"導出", "匯出"},     {"以太網", "乙太網路"},     {"超時", "逾時"},       {"預置點", "預設點"},
      {"訪問", "存取"},     {"鑑權", "驗證"},           {"雙擊", "按兩下"},     {"擴展螢幕", "延伸螢幕"},
      {"平臺", "平台"},     {"丟失", "遺失"},           {"變倍", "變焦"},       {"數字變", "數位變"},
      {"本地", "本機"},     {"波特率", "鮑率"},         {"二維碼", "QR碼"},     {"禁用", "停用"},
      {"分組", "群組"},     {"使用者組", "使用者群組"}, {"裝置組", "裝置群組"}, {"升序", "遞增"},
      {"降序", "遞減"},     {"計劃", "排程"},           {"嚮導", "精靈"},       {"綁定", "繫結"},
      {"盤符", "磁碟機"},
  };
  std::string found;
  for (const Row& r : Rows())
    for (const Word& w : words)
      if (WithoutWord(r.traditional, w.own).find(w.mainland) != std::string::npos)
        found += r.where + ": \"" + r.traditional + "\" (" + w.mainland + ": " + w.own + ")\n";
  EXPECT_EQ(found, "");
}

// Texts translated into Simplified Chinese but left in English in the
// Traditional column (names that are English in every language, such as
// stored names and protocol names, are the same in all three).
TEST(StringTables, TraditionalChineseLeavesNoEnglishWord) {
  std::string found;
  for (const Row& r : Rows()) {
    if (r.traditional.empty() || r.where.rfind("Halden", 0) == 0) continue;
    if (r.traditional == r.english && r.simplified != r.english &&
        r.english.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos && r.english.size() > 4)
      found += r.where + ": \"" + r.traditional + "\"\n";
  }
  EXPECT_EQ(found, "");
}

}  // namespace
