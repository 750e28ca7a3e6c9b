#pragma once
// Decisions of the start-up sequence that depend only on their inputs.
#include <string>
#include <vector>

namespace startup {

// True only for exactly one argument equal to "autologin" (case-sensitive).
bool IsAutoLoginCommand(const std::vector<std::string>& args);

// The local-server switches, given with '/' or '-' in any case.
enum class ComSwitch { None, RegServer, UnregServer, Embedding, Automation };
ComSwitch ParseComSwitch(const std::vector<std::string>& args);

// Facts the elevation rule looks at; on Linux the platform is never the
// NT family, so the rule never asks for an elevated restart.
struct ElevationFacts {
  bool versionKnown = false;
  bool ntFamily = false;
  int majorVersion = 0;
  bool luaReadable = false;
  int enableLua = 0;
  int elevationType = 0;  // 1 default, 2 full, 3 limited, 0 unknown
  bool userIsAdmin = false;
};
bool IsRunAsAdmin(const ElevationFacts& f);
ElevationFacts LinuxElevationFacts();

// Renames "<path>/KavoRecord" to "<path>/Record" for every non-empty storage
// path of every strategy, when the new name does not exist yet.
void RenameOldRecordFolders();

// The folders that hold recordings: "<path>/Record" of every storage path of
// every strategy and the operator's recording folder, in UTF-8.
std::vector<std::string> RecordFolders();
// The manual-recording folders the users chose (their SavePath), in UTF-8.
std::vector<std::string> OperatorSaveFolders();
// Finishes the record files a crash or a kill left open in those folders.
void RecoverRecordings();

// The command that flushes the system's ARP cache (IPv4 neighbours only),
// or nothing: the process must be allowed to change the neighbour table, and
// a run confined to loopback (tests, the demo) leaves the machine's table alone.
std::vector<std::string> ArpFlushCommand(bool mayAdministerNetwork, bool loopbackScope);

// The interface language read by AppInit (g_nLanguage): the program's string
// table and Qt's own texts (standard buttons, file dialogs) in that language.
void LoadLanguage();

// The application name: the executable's file name without extension.
std::string ApplicationName(const std::string& argv0);

}  // namespace startup
