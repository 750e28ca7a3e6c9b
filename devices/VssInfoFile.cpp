/*
 * Rewrites the relay server elements of an existing configuration file from g_lstVssNode. The
 * document is loaded, changed in memory and saved at the very end, so each early return leaves the
 * stored file as it was.
 */
#include "devices/VssInfoFile.h"

#include <sys/stat.h>

#include "core/DevPassword.h"
#include "core/GlobalLists.h"
#include "core/Log.h"
#include "core/XmlConfig.h"

bool WriteVssInfoFile() {
  const std::string path = kavo::xml::ConfigPath("VssInfo.xml");
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  TiXmlDocument doc;
  if (!kavo::xml::LoadStoredFile(doc, path)) {
    WriteLog(3, "Failed to load file, %s", path.c_str());
    return false;
  }
  TiXmlElement* root = doc.RootElement();
  // Only the server elements are this writer's; anything else stays.
  while (TiXmlElement* node = root->FirstChildElement("Kavo2Node")) root->RemoveChild(node);
  for (const _VSS_NODE_INFO& server : g_lstVssNode) {
    TiXmlElement* node = kavo::xml::AddElement(root, "Kavo2Node");
    node->SetAttribute("DevName", server.DevName);
    node->SetAttribute("IPAddr", server.IPAddr);
    node->SetAttribute("LoginName", server.LoginName);
    std::string stored;
    // One password that cannot be protected abandons the whole write, so no plain password and no
    // partial list is saved.
    if (!ProtectDevPassword(server.Password, VssPasswordContext(server), stored)) {
      WriteLog(3, "Failed to protect the password of %s", server.IPAddr);
      return false;
    }
    node->SetAttribute("Password", stored.c_str());
    node->SetAttribute("nPort", server.nPort);
  }
  return kavo::xml::Save(doc, path);
}

std::string VssPasswordContext(const _VSS_NODE_INFO& server) {
  // Port 8000 on a server named host gives "vss:host:8000". Changing the address or port changes
  // the context; changing DevName does not.
  return std::string("vss:") + server.IPAddr + ":" + std::to_string(server.nPort);
}
