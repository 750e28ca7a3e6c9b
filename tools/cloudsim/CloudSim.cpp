/*
 * Answers HTTP requests for a small account service from one poll-driven thread. Start() opens the
 * socket and launches Run(), which passes received bytes to Serve(); that cuts whole requests from
 * the client's buffer, logs them and sends what Answer() and its handlers build. GetRand() stores
 * a nonce under a cookie and Login() looks it up again, so a normal login needs a nonce request
 * first. Other threads reach the settings, the request log and the renames through m_mutex, while
 * the client list belongs to the engine thread until Stop() has joined it.
 */
#include "tools/cloudsim/CloudSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>

#include "core/CBase64.h"
#include "sdk/cloud/CloudScrambler.h"

namespace {
constexpr char kErrWrongPassword[] = "5";
constexpr size_t kOversizedBody = 2 * 1024 * 1024 + 4096;

std::string Lower(std::string s) {
  // The parameter is unsigned char because tolower() is undefined for negative char values, which
  // bytes above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The value of a header (the text after "Name:", as sent), or empty.
std::string HeaderValue(const std::string& headers, const std::string& name) {
  const std::string key = Lower(name) + ":";
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the name ignores case. The value keeps its leading space, so "Cookie: a=1" gives "
    // a=1"; the session lookup relies on that, and callers that want a bare value use Trimmed().
    // The first matching line wins.
    if (Lower(line.substr(0, key.size())) == key) return line.substr(key.size());
    start = end + 1;
  }
  return std::string();
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  // For a string of blanks b is npos, and substr(npos) would throw, hence the test.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      // An escape counts only with two hex digits after it: "%41" becomes "A", while "%4" at the
      // end or "%zz" is copied as it stands. The loop's own increment steps over the third
      // character.
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::map<std::string, std::string> FormFields(const std::string& body) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    // The split on '&' and '=' comes before decoding, so an encoded separator stays inside its
    // value: "a=1&b=x%3Dy" gives a as "1" and b as "x=y". A pair without '=' is dropped, and a
    // repeated name keeps its last value.
    const std::string pair = body.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) fields[PercentDecode(pair.substr(0, eq))] = PercentDecode(pair.substr(eq + 1));
    start = end + 1;
  }
  return fields;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  size_t a = text.find(open);
  // A missing opening or closing marker gives an empty string, the same as an empty element.
  if (a == std::string::npos) return std::string();
  a += open.size();
  size_t b = text.find(close, a);
  return b == std::string::npos ? std::string() : text.substr(a, b - a);
}

std::string HttpReply(const std::string& version, const std::string& status, const std::string& extraHeaders,
                      const std::string& body) {
  // Each line in extraHeaders must bring its own line end, because the one added after them is the
  // blank line that ends the header block.
  return version + " " + status + "\r\nServer: cloudsim\r\nContent-Type: text/xml; charset=utf-8\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

std::string RandomNonce() {
  // One generator serves all calls and has no lock of its own; GetRand() calls this while holding
  // m_mutex.
  static std::mt19937 rng(std::random_device{}());
  // The remainder is 0 to 899999999, so the sum runs from 100000000 to 999999999 and has nine
  // digits every time.
  return std::to_string(rng() % 900000000 + 100000000);
}

void WriteAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send() may take only part of the data, so the loop goes on from the count sent. MSG_NOSIGNAL
    // turns a client that has gone into an error return; otherwise SIGPIPE would by default end
    // the process.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}
}  // namespace

struct CCloudSim::Client {
  int fd = -1;
  // Bytes received but not yet cut into a request; may hold part of one request or several.
  std::string in;
  bool silent = false;  // answered nothing on purpose; waits for the client to go
};

bool LoadCloudSimConfig(const std::string& path, CloudSimConfig& config, std::string* error) {
  TiXmlDocument doc;
  if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement()) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  const TiXmlElement* root = doc.RootElement();
  // An attribute that is absent leaves the value already in config, normally the default of the
  // struct.
  if (const char* v = root->Attribute("ip")) config.publicIp = v;
  if (const char* v = root->Attribute("p2pserver")) config.p2pServer = v;
  if (const char* v = root->Attribute("relaysvrlist")) config.relayList = v;
  if (const char* v = root->Attribute("salt")) config.salt = v;
  for (const TiXmlElement* a = root->FirstChildElement("account"); a; a = a->NextSiblingElement("account")) {
    CloudSimAccount account;
    if (const char* v = a->Attribute("user")) account.user = v;
    if (const char* v = a->Attribute("digest")) account.digest = v;
    // Read after digest, so a plain password replaces it when both are given. The hex is made
    // upper-case because Login() compares digests exactly.
    if (const char* v = a->Attribute("password")) {
      std::string md5 = Md5ToHex(std::string(v));
      std::transform(md5.begin(), md5.end(), md5.begin(), ::toupper);
      account.digest = md5;
    }
    for (const TiXmlElement* ls = a->FirstChildElement("ls"); ls; ls = ls->NextSiblingElement("ls")) {
      TiXmlPrinter printer;
      // Prints without indentation or line breaks, which lets SetDevName() find "<DevID>x</DevID>"
      // by a plain text search.
      printer.SetStreamPrinting();
      ls->Accept(&printer);
      account.devicesXml += printer.CStr();
    }
    config.accounts.push_back(account);
  }
  return true;
}

CCloudSim::CCloudSim(CloudSimConfig config) : m_config(std::move(config)) {}

CCloudSim::~CCloudSim() { Stop(); }

bool CCloudSim::Start(int port, std::string* error) {
  m_listenFd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  // The socket itself is checked only here, as the call before it merely fails on -1.
  // getsockname() reads back the real port, which matters when 0 was asked for.
  if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listenFd, 16) != 0 || getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe(m_wakeFd) != 0) {
    // The error text is built before Stop(), whose own system calls may change errno.
    if (error) *error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    Stop();
    return false;
  }
  m_port = ntohs(addr.sin_port);
  // An earlier Stop() leaves the flag set, and Run() would then return at once; it has to be
  // cleared before the thread starts.
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CCloudSim::Stop() {
  // The order matters: the flag is set first, then the byte wakes a poll() that has no timeout,
  // and only after the join may the clients and descriptors be released. Descriptors go back to
  // -1, so a second call, such as the destructor's, finds nothing to do.
  m_stop = true;
  if (m_wakeFd[1] >= 0) {
    char c = 1;
    (void)!write(m_wakeFd[1], &c, 1);
  }
  if (m_thread.joinable()) m_thread.join();
  for (Client* c : m_clients) {
    close(c->fd);
    delete c;
  }
  m_clients.clear();
  for (int* fd : {&m_listenFd, &m_wakeFd[0], &m_wakeFd[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void CCloudSim::SetFault(CloudSimFault fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fault = fault;
}

void CCloudSim::SetNonce(const std::string& nonce) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nonce = nonce;
}

void CCloudSim::SetCookie(const std::string& cookie) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cookie = cookie;
}

std::vector<std::string> CCloudSim::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

int CCloudSim::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The trailing space makes the path match whole, so "/client/login" does not count requests for
  // "/client/login.php".
  const std::string line = "POST " + path + " ";
  return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                        [&](const std::string& r) { return r.compare(0, line.size(), line) == 0; }));
}

void CCloudSim::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.clear();
}

void CCloudSim::Run() {
  while (!m_stop) {
    // Rebuilt on each turn: slot 0 is the listener, slot 1 the wake pipe, and client k sits in
    // slot k + 2.
    std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
    for (Client* c : m_clients) fds.push_back({c->fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    // Accept() only appends to m_clients, so the slots filled above still match. A new client is
    // first polled on the next turn.
    if (fds[0].revents & POLLIN) Accept();
    for (size_t i = 2; i < fds.size(); ++i) {
      Client* c = m_clients[i - 2];
      if (!fds[i].revents) continue;
      char buf[65536];
      ssize_t n = recv(c->fd, buf, sizeof buf, 0);
      // Zero means that the client closed its side and a negative value an error; both end the
      // connection.
      bool keep = n > 0;
      if (keep) {
        c->in.append(buf, static_cast<size_t>(n));
        keep = Serve(*c);
      }
      if (!keep) {
        close(c->fd);
        // Only marked here and removed after the loop, because erasing now would shift the clients
        // behind it away from their slots.
        c->fd = -1;
      }
    }
    auto gone = std::remove_if(m_clients.begin(), m_clients.end(), [](Client* c) {
      if (c->fd >= 0) return false;
      delete c;
      return true;
    });
    m_clients.erase(gone, m_clients.end());
  }
}

void CCloudSim::Accept() {
  int fd = accept(m_listenFd, nullptr, nullptr);
  if (fd < 0) return;
  Client* c = new Client;
  c->fd = fd;
  m_clients.push_back(c);
}

bool CCloudSim::Serve(Client& c) {
  for (;;) {
    // Later bytes are still collected but never served, until the client closes or Stop() runs.
    if (c.silent) return true;
    const size_t blank = c.in.find("\r\n\r\n");
    if (blank == std::string::npos) return true;
    // Keeps the line end of the last header but not the blank line.
    const std::string headers = c.in.substr(0, blank + 2);
    // Without the header the text is empty and the length 0, so the request ends at the blank
    // line.
    const size_t length = std::strtoul(Trimmed(HeaderValue(headers, "Content-Length")).c_str(), nullptr, 10);
    // The 4 covers the blank-line marker: with it at 100 and a body of 20, the request is complete
    // at 124 bytes. Until then the client is kept and more data awaited.
    if (c.in.size() < blank + 4 + length) return true;
    const std::string request = c.in.substr(0, blank + 4 + length);
    // Bytes after this request stay buffered and the loop goes round again, so several requests
    // sent at once are answered in order.
    c.in.erase(0, request.size());
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Logged before it is answered, so requests that get silence or an error are kept too.
      m_requests.push_back(request);
    }
    // In "POST /a HTTP/1.1" the spaces are at 4 and 7, giving the path "/a" and a version that
    // starts at 8.
    const size_t sp1 = headers.find(' '), sp2 = headers.find(' ', sp1 + 1);
    const size_t eol = headers.find_first_of("\r\n");
    const std::string path = headers.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = headers.substr(sp2 + 1, eol - sp2 - 1);
    // HTTP/1.1 keeps the connection unless told otherwise; 1.0 only when asked.
    const std::string connection = Lower(Trimmed(HeaderValue(headers, "Connection")));
    bool close = version == "HTTP/1.1" ? connection == "close" : connection != "keep-alive";
    bool silent = false;
    std::string reply = Answer(path, headers, request.substr(blank + 4), close, silent);
    if (silent) {
      c.silent = true;
      return true;
    }
    // Handlers return either a bare body, which is wrapped here, or a full reply that starts with
    // "HTTP/". In a full reply the first eight characters, "HTTP/1.0", give way to the client's
    // own version.
    if (reply.compare(0, 5, "HTTP/") != 0) reply = HttpReply(version, "200 OK", "", reply);
    else reply.replace(0, 8, version);
    WriteAll(c.fd, reply);
    if (close) return false;
  }
}

std::string CCloudSim::Answer(const std::string& path, const std::string& headers, const std::string& body, bool& close,
                              bool& silent) {
  // A handler may turn close on but never off, so what the client asked for in its headers holds
  // unless a reply forces the end.
  if (path == "/comm/getrand.php") return GetRand(close);
  if (path == "/client/login.php") return Login(headers, body, close, silent);
  if (path == "/client/getdevinfo.php") return GetDevInfo(body);
  if (path == "/report/postphonepv.php") return "<xml><err>0</err></xml>";
  if (path == "/report/postreport.php") return "<xml><err>0</err></xml>";
  if (path == "/client/setdevname.php" || path == "/ajax/setdevname.php") return SetDevName(headers, body);
  close = true;
  return HttpReply("HTTP/1.0", "404 Not Found", "", "<xml><err>404</err></xml>");
}

std::string CCloudSim::GetRand(bool& close) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string nonce = m_nonce.empty() ? RandomNonce() : m_nonce;
  const std::string body = "<xml><err>0</err><rnd>" + nonce + "</rnd></xml>";
  // No session is stored in this case, so this nonce cannot be used for a login.
  if (m_fault == CloudSimFault::NoCookie) return HttpReply("HTTP/1.0", "200 OK", "", body);
  const std::string cookie = m_cookie.empty() ? " PHPSESSID=cs" + std::to_string(m_nextSession++) + "; path=/"
                                              : m_cookie;
  // The key is the whole text after "Set-Cookie:", for example " PHPSESSID=cs1; path=/". A request
  // belongs to the session only if its Cookie header repeats that text exactly. With a fixed
  // cookie, each new nonce replaces the one before.
  m_sessions[cookie] = nonce;
  (void)close;
  return HttpReply("HTTP/1.0", "200 OK", "Set-Cookie:" + cookie + "\r\n", body);
}

std::string CCloudSim::Login(const std::string& headers, const std::string& body, bool& close, bool& silent) {
  CloudSimFault fault;
  std::string nonce;
  bool known;
  {
    // Fault and nonce are copied so that the reply is built without the lock; a fault set
    // meanwhile takes effect at the next login.
    std::lock_guard<std::mutex> lock(m_mutex);
    fault = m_fault;
    auto it = m_sessions.find(HeaderValue(headers, "Cookie"));
    known = it != m_sessions.end();
    if (known) nonce = it->second;
  }
  // Faults are applied before the session check, so they show even without a valid cookie.
  // RefuseLogin and NoCookie pass through: the first acts in the account loop below, the second
  // has done its work in GetRand().
  switch (fault) {
    case CloudSimFault::HtmlPage:
      close = true;
      return HttpReply("HTTP/1.0", "502 Bad Gateway", "",
                       "<html><head><title>502 Bad Gateway</title></head><body>Bad Gateway</body></html>\r\n");
    case CloudSimFault::NotXml: return "Service temporarily unavailable, please try later.</xml>";
    case CloudSimFault::Oversized: return "<xml><err>0</err><msg>" + std::string(kOversizedBody, 'x') + "</msg></xml>";
    case CloudSimFault::CloseEarly: {
      close = true;
      const std::string half = "<xml><err>0</err><ls><DevID>cut";
      return HttpReply("HTTP/1.0", "200 OK", "", half + std::string(64, ' ')).substr(0, 200);
    }
    case CloudSimFault::Silent: silent = true; return std::string();
    case CloudSimFault::DeepNesting: {
      std::string deep;
      for (int i = 0; i < 200000; ++i) deep += "<a>";
      return "<xml><err>0</err>" + deep + "</xml>";
    }
    default: break;
  }
  if (!known) return "<xml><err>3</err><msg>session expired</msg></xml>";
  std::string scrambled = FormFields(body)["authcode"], mixed;
  if (!CBase64::Decode(scrambled, mixed)) return "<xml><err>4</err><msg>bad authcode</msg></xml>";
  const std::string key = BuildAuthKey(nonce, m_config.salt);
  // XOR with the same repeating key undoes the client's scrambling, so nonce and salt must be the
  // ones it used. With a key of 24 bytes, byte 30 is combined with key[6].
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<char>(mixed[i] ^ key[i % key.size()]);
  const std::string user = Between(mixed, "<user>", "</user>");
  const std::string pass = Between(mixed, "<pass>", "</pass>");
  // Read without the lock, since m_config does not change after construction.
  for (const CloudSimAccount& a : m_config.accounts)
    if (fault != CloudSimFault::RefuseLogin && a.user == user && a.digest == pass) return LoginReply(a);
  return std::string("<xml><err>") + kErrWrongPassword + "</err><msg>wrong user or password</msg></xml>";
}

std::string CCloudSim::GetDevInfo(const std::string& body) {
  auto fields = FormFields(body);
  for (const CloudSimAccount& a : m_config.accounts) {
    TiXmlDocument doc;
    // The text may hold several ls elements side by side, and the wrapper gives the parser a
    // single root.
    doc.Parse(("<list>" + a.devicesXml + "</list>").c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!doc.RootElement()) continue;
    for (const TiXmlElement* ls = doc.RootElement()->FirstChildElement("ls"); ls; ls = ls->NextSiblingElement("ls")) {
      auto text = [&](const char* name) {
        const TiXmlElement* e = ls->FirstChildElement(name);
        return e && e->GetText() ? std::string(e->GetText()) : std::string();
      };
      if (text("DevID") != fields["devid"]) continue;
      // The first device with this id decides, whichever account holds it; wrong credentials end
      // the search instead of trying further accounts.
      if (text("devloginuser") != fields["devuser"] || text("devloginpass") != fields["devpass"])
        return "<xml><err>-8378952</err><msg>wrong device user or password</msg></xml>";
      TiXmlPrinter printer;
      printer.SetStreamPrinting();
      // Only the matching element is printed, so the reply leaves out the account's other devices.
      ls->Accept(&printer);
      return DeviceReply(printer.CStr());
    }
  }
  return "<xml><err>1</err><msg>no such device</msg></xml>";
}

std::string CCloudSim::DeviceReply(const std::string& lsXml) const {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml><err>0</err><msg>ok</msg><ip>" + m_config.publicIp +
         "</ip><p2pserver>" + m_config.p2pServer + "</p2pserver><relaysvrlist>" + m_config.relayList +
         "</relaysvrlist>" + lsXml + "</xml>";
}

// An account without devices still gets a successful reply, just with no ls element in it.
std::string CCloudSim::LoginReply(const CloudSimAccount& account) const { return DeviceReply(account.devicesXml); }

std::string CCloudSim::SetDevName(const std::string& headers, const std::string& body) {
  auto fields = FormFields(body);
  // Held to the end, because both the session table and the rename table are used.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_sessions.find(HeaderValue(headers, "Cookie")) == m_sessions.end())
    return "<xml><ret>3</ret><msg>not logged in</msg></xml>";
  for (const CloudSimAccount& a : m_config.accounts) {
    // Matches the element only as plain text, with no attributes or spaces, which is how
    // LoadCloudSimConfig() stores it.
    if (a.devicesXml.find("<DevID>" + fields["devid"] + "</DevID>") == std::string::npos) continue;
    // Only the new name is noted. The account's device list keeps the old one, so later logins
    // still report that.
    m_renames[fields["devid"]] = fields["devname"];
    return "<xml><ret>0</ret></xml>";
  }
  return "<xml><ret>1</ret><msg>no such device</msg></xml>";
}

std::string CCloudSim::RenamedTo(const std::string& devId) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_renames.find(devId);
  // Empty for a device never renamed, and also for one renamed to an empty name.
  return it == m_renames.end() ? std::string() : it->second;
}
