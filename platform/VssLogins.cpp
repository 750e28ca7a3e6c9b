/*
 * Logs in to the relay servers of the stored list, retries the ones put on the waiting list, and
 * stores and reads back the remote videos. CKavo2Login makes one pass over the stored servers,
 * while RunVssReLogin keeps working through g_lstVssReLogin, which g_csVssReLogin guards. Both
 * hand their results to a message target as heap records that the receiver then owns. Records
 * carry passwords, which is why copies and used stack are wiped along the way.
 */
#include "platform/VssLogins.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "core/DevPassword.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/WindowMessages.h"
#include "core/XmlConfig.h"
#include "devices/DevAddRules.h"
#include "devices/VssInfoFile.h"
#include "live/VssDevInfo.h"
#include "sdk/relk/Relk.h"
#include "sys/MsgTarget.h"

namespace kavo::relay {
namespace {

constexpr char kVssDefault[] = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<VssList>\n</VssList>";
constexpr char kRemoteDefault[] = "<?xml version=\"1.0\" encoding=\"gb2312\" ?>\n<DevList>\n</DevList>";
constexpr char kVssFile[] = "VssInfo.xml";

std::string Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? v : "";
}

// Address and port alone identify a server; login name and password are not compared.
bool SameServer(const _VSS_NODE_INFO& a, const _VSS_NODE_INFO& b) {
  return std::strcmp(a.IPAddr, b.IPAddr) == 0 && a.nPort == b.nPort;
}

std::unique_ptr<_VSS_NODE_INFO> NewNode(const _VSS_NODE_INFO& from, intptr_t handle) {
  auto node = std::make_unique<_VSS_NODE_INFO>();
  std::memset(node.get(), 0, sizeof *node);
  *node = from;
  node->lLoginHandle = handle;
  // The device list belongs to the source record; a copied pointer would give it two holders.
  node->pDevList = nullptr;
  return node;
}

// Records travel as the wParam of the login messages; the handler frees them.
void PostNode(CMsgTarget* notify, UINT msg, std::unique_ptr<_VSS_NODE_INFO> node) {
  _VSS_NODE_INFO* raw = node.release();
  // Ownership passes on only when the message was really posted; without a target, or when posting
  // fails, the record is deleted here.
  if (!notify || !PostMessage(notify, msg, reinterpret_cast<WPARAM>(raw), 0)) delete raw;
}

}  // namespace

// True only when the file was newly written; false both when it already existed and when writing
// failed. Callers take true to mean that there is nothing to read yet.
bool CreateConfigFile(const std::string& path, const char* text) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return false;
  std::string bytes(text);
  // Zero bytes pad the text to the fixed size, and a longer text would be cut to it.
  bytes.resize(kDefaultConfigSize, '\0');
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a failing fclose counts as a failed
  // write.
  return std::fclose(f) == 0 && ok;
}

// False leaves the list empty, since each failure returns before the first record is added.
bool ReadVssInfo(VssServerRecords& servers) {
  servers.clear();
  const std::string path = xml::ConfigPath(kVssFile);
  if (CreateConfigFile(path, kVssDefault)) return false;
  TiXmlDocument doc;
  if (!xml::LoadStoredFile(doc, path) || !doc.RootElement()) return false;
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
    _VSS_NODE_INFO node;
    std::memset(&node, 0, sizeof node);
    xml::CopyToField(node.DevName, sizeof node.DevName, Attr(e, "DevName"), kVssFile, "DevName");
    xml::CopyToField(node.IPAddr, sizeof node.IPAddr, Attr(e, "IPAddr"), kVssFile, "IPAddr");
    xml::CopyToField(node.LoginName, sizeof node.LoginName, Attr(e, "LoginName"), kVssFile, "LoginName");
    node.nPort = xml::IntAttribute(e, "nPort", 0, kVssFile);
    kavo::SecretString password;
    // An unreadable password is logged, but the server stays in the list.
    if (!UnprotectDevPassword(Attr(e, "Password"), password))
      WriteLog(3, "ReadVssInfo: the password of %s cannot be read", node.IPAddr);
    xml::CopyToField(node.Password, sizeof node.Password, password, kVssFile, "Password");
    servers.push_back(node);
    kavo::WipeBytes(&node, sizeof node);  // the thread's stack outlives the thread
  }
  return true;
}

// Returns 0 also when the server is already waiting, so repeated calls do not queue it twice; -1
// means a null argument.
int AddVssReLogin(const _VSS_NODE_INFO* server) {
  if (!server) return -1;
  std::lock_guard<std::mutex> lock(g_csVssReLogin);
  for (const _VSS_NODE_INFO& waiting : g_lstVssReLogin)
    if (SameServer(waiting, *server)) return 0;
  _VSS_NODE_INFO copy = *server;
  copy.lLoginHandle = 0;
  copy.pDevList = nullptr;  // the list stays with the caller
  g_lstVssReLogin.push_back(copy);
  kavo::WipeBytes(&copy, sizeof copy);
  return 0;
}

// Returns 0 when an entry was removed, -1 for a null argument and -2 when the server was not
// waiting.
int RemoveVssReLogin(const _VSS_NODE_INFO* server) {
  if (!server) return -1;
  std::lock_guard<std::mutex> lock(g_csVssReLogin);
  for (auto it = g_lstVssReLogin.begin(); it != g_lstVssReLogin.end(); ++it) {
    if (!SameServer(*it, *server)) continue;
    g_lstVssReLogin.erase(it);
    return 0;
  }
  return -2;
}

void VssReLoginPass(CMsgTarget* notify) {
  VssNodeList waiting;
  {
    std::lock_guard<std::mutex> lock(g_csVssReLogin);
    // The pass works on a copy so that the lock is not held during the logins; it also lets
    // RemoveVssReLogin take the same mutex and change the list inside the loop.
    waiting = g_lstVssReLogin;
  }
  for (const _VSS_NODE_INFO& server : waiting) {
    const intptr_t handle = Relk_Login(server.IPAddr, server.nPort, server.LoginName, server.Password);
    // A server that fails again simply stays on the list for the next pass.
    if (handle <= 0) continue;
    RemoveVssReLogin(&server);
    PostNode(notify, WM_VSS_LOGIN_OK, NewNode(server, handle));
  }
  kavo::WipeStackBelow();  // the servers' passwords passed through it
}

void RunVssReLogin(CMsgTarget* notify, const std::atomic<bool>& stop, int periodMs) {
  // Set one period back so that the first pass runs at once.
  auto last = std::chrono::steady_clock::now() - std::chrono::milliseconds(periodMs);
  while (!stop) {
    if (std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(periodMs)) {
      // Taken before the pass, so the period runs from start to start: a pass of 3 seconds in a
      // period of 10 leaves about 7 seconds of waiting.
      last = std::chrono::steady_clock::now();
      VssReLoginPass(notify);
    }
    // Short sleeps let the loop notice `stop` within about 200 ms, unless a pass is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// Changes the stored document in place, so nothing is written when the existing file cannot be
// loaded.
bool SaveRemoteVideos(const VssNodeList& servers) {
  const std::string path = xml::ConfigPath("RemoteDevInfo.xml");
  TiXmlDocument doc;
  if (!xml::LoadStoredFile(doc, path) || !doc.RootElement()) return false;
  TiXmlElement* root = doc.RootElement();
  // Drops the old entries; the file then holds only what the servers' lists show now.
  root->Clear();
  for (const _VSS_NODE_INFO& server : servers) {
    if (!server.pDevList) continue;
    for (const _VSS_DEV_INFO& entry : *server.pDevList) {
      if (entry.item.nState != 2 && entry.item.nState != 4) continue;
      // ReadRemoteVideos does not look at the element name, but the attribute names here must
      // match the ones it asks for.
      TiXmlElement* e = xml::AddElement(root, "RemodeDev");
      e->SetAttribute("ParentIp", server.IPAddr);
      e->SetAttribute("ParentPort", server.nPort);
      e->SetAttribute("MyIp", entry.item.szIP);
      e->SetAttribute("Mac", entry.item.szMac);
      e->SetAttribute("DevName", entry.item.szName);
    }
  }
  return xml::Save(doc, path);
}

std::vector<RemoteVideo> ReadRemoteVideos() {
  std::vector<RemoteVideo> out;
  const std::string path = xml::ConfigPath("RemoteDevInfo.xml");
  if (CreateConfigFile(path, kRemoteDefault)) return out;
  TiXmlDocument doc;
  if (!xml::LoadStoredFile(doc, path) || !doc.RootElement()) return out;
  // Stops after 4096 entries however long the file is; the rest is ignored.
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e && out.size() < 4096;
       e = e->NextSiblingElement()) {
    RemoteVideo v;
    v.parentIp = Attr(e, "ParentIp").substr(0, 259);
    v.parentPort = xml::IntAttribute(e, "ParentPort", 0, "RemoteDevInfo.xml");
    v.myIp = Attr(e, "MyIp").substr(0, 259);
    v.mac = Attr(e, "Mac").substr(0, 259);
    v.devName = Attr(e, "DevName").substr(0, 259);
    out.push_back(v);
  }
  return out;
}

}  // namespace kavo::relay

CKavo2Login::~CKavo2Login() { Stop(); }

DWORD CKavo2Login::Run() {
  kavo::relay::VssServerRecords servers;
  // The result can be ignored: a failed read leaves no servers, and only the closing message is
  // sent.
  kavo::relay::ReadVssInfo(servers);
  for (const _VSS_NODE_INFO& server : servers) {
    const std::string address = ResolveIpv4(server.IPAddr);
    if (address.empty()) continue;  // an unknown name is skipped, not retried
    // The login uses the resolved address, while the posted record keeps the address as stored,
    // which is what SameServer compares.
    const intptr_t handle = Relk_Login(address.c_str(), server.nPort, server.LoginName, server.Password);
    auto node = kavo::relay::NewNode(server, handle > 0 ? handle : 0);
    kavo::relay::PostNode(m_pNotify, handle > 0 ? WM_VSS_LOGIN_OK : WM_VSS_LOGIN_FAILED, std::move(node));
  }
  // Marks the end of the pass, also when there were no servers. It shares its message with
  // successful logins, so a handler must tell them apart: here the record is null and lParam is 1,
  // while PostNode sends a record with lParam 0.
  if (m_pNotify) PostMessage(m_pNotify, WM_VSS_LOGIN_OK, 0, 1);
  kavo::WipeStackBelow();  // the servers' passwords passed through it
  return 0;
}
