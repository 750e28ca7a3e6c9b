#pragma once
// cloudsim's engine: a simulated cloud account platform on 127.0.0.1. One
// thread serves HTTP/1.0 and HTTP/1.1 (keep-alive included) on a loopback
// port: the login nonce with its session cookie, the scrambled account
// login with the account's device list, device information, the usage
// count, connection reports and device renames. Every request is kept byte for byte, so tests can compare what the
// client sent. Faults make the platform refuse, garble or flood its replies.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One account of the platform: its password digest (32 upper-case MD5 hex
// digits, as the client sends it) and its devices, the `ls` elements of the
// login reply as UTF-8 XML text.
struct CloudSimAccount {
  std::string user;
  std::string digest;
  std::string devicesXml;
};

struct CloudSimConfig {
  std::string publicIp = "203.0.113.10";  // the address the platform sees the client at
  std::string p2pServer = "127.0.0.1:7000";
  std::string relayList = "127.0.0.1:7001";
  std::string salt = "marvix_portal_keyyy_datum";
  std::vector<CloudSimAccount> accounts;
};

// How the platform misbehaves on the account login.
enum class CloudSimFault {
  None,
  RefuseLogin,  // err 5 whatever the credentials
  NoCookie,     // the nonce reply has no Set-Cookie
  HtmlPage,     // the login is answered by a proxy's HTML error page
  NotXml,       // a text that ends with the marker but is no XML
  Oversized,    // a login reply larger than the client reads
  CloseEarly,   // the connection is closed half-way through the login reply
  Silent,       // the login request is never answered
  DeepNesting,  // a reply nested far deeper than any real one
};

// Reads a configuration file (see main.cpp for its form); false with a reason.
bool LoadCloudSimConfig(const std::string& path, CloudSimConfig& config, std::string* error);

class CCloudSim {
 public:
  explicit CCloudSim(CloudSimConfig config);
  ~CCloudSim();
  CCloudSim(const CCloudSim&) = delete;
  CCloudSim& operator=(const CCloudSim&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free port) and starts serving.
  bool Start(int port, std::string* error);
  void Stop();
  int Port() const { return m_port; }

  void SetFault(CloudSimFault fault);
  // The nonce of the next sessions (empty: a fresh random one each time).
  void SetNonce(const std::string& nonce);
  void SetCookie(const std::string& cookie);  // the Set-Cookie value, leading space included

  // Every request received, byte for byte, in arrival order.
  std::vector<std::string> Requests() const;
  int CountRequests(const std::string& path) const;
  void ClearRequests();
  // The name a device was last renamed to through the web host (decoded).
  std::string RenamedTo(const std::string& devId) const;

 private:
  struct Client;
  void Run();
  void Accept();
  // Serves every complete request buffered for the client; false to close it.
  bool Serve(Client& c);
  std::string Answer(const std::string& path, const std::string& headers, const std::string& body, bool& close,
                     bool& silent);
  std::string GetRand(bool& close);
  std::string Login(const std::string& headers, const std::string& body, bool& close, bool& silent);
  std::string GetDevInfo(const std::string& body);
  std::string SetDevName(const std::string& headers, const std::string& body);
  std::string LoginReply(const CloudSimAccount& account) const;
  std::string DeviceReply(const std::string& lsXml) const;

  CloudSimConfig m_config;
  mutable std::mutex m_mutex;  // everything below that tests touch
  CloudSimFault m_fault = CloudSimFault::None;
  std::string m_nonce, m_cookie;
  std::vector<std::string> m_requests;
  std::map<std::string, std::string> m_sessions;  // cookie value -> nonce
  std::map<std::string, std::string> m_renames;   // device id -> new name

  int m_listenFd = -1;
  int m_wakeFd[2] = {-1, -1};
  int m_port = 0;
  unsigned m_nextSession = 1;
  std::vector<Client*> m_clients;  // engine thread
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
