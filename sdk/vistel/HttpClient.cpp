/*
 * Runs one HTTP or HTTPS request to its end on libcurl and turns the outcome into a kOvf code.
 * HttpExchange first makes sure that an https address has a pin, learning it over a separate
 * handshake when the store has none, then sets up a fresh handle, runs it through Perform and lets
 * MapResult judge the end. The answer is gathered by two callbacks into a shared Sink that counts
 * its size. Handles and header lists are freed by their owners on each return path.
 */
#include "HttpClient.h"

#include <curl/curl.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "TlsPins.h"
#include "VistelErrors.h"
#include "sys/PeerStop.h"
#include "sys/SysLog.h"

namespace vistel {
namespace {

void GlobalInit() {
  // curl_global_init has to run before the first easy handle is made; call_once makes concurrent
  // first exchanges wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// What the callbacks collect, bounded by maxBytes over head and body.
struct Sink {
  size_t maxBytes;
  size_t received = 0;
  bool overflow = false;
  // Not owned; it must outlive the transfer, as the callbacks write through it.
  HttpMessage* msg;

  // Call it before storing the bytes. With a limit of 1048576, exactly that many pass and the next
  // one overflows; once set, overflow stays set.
  bool Take(size_t n) {
    received += n;
    overflow = overflow || received > maxBytes;
    return !overflow;
  }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const size_t n = size * count;
  if (!sink.Take(n)) return 0;  // libcurl ends the transfer with a write error
  sink.msg->body.append(data, n);
  return n;
}

// libcurl hands over one complete header line per call, without a terminating NUL, so the line is
// only read through a view of n bytes.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const size_t n = size * count;
  if (!sink.Take(n)) return 0;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after a 1xx): only the final response's head counts.
    sink.msg->headers.clear();
    // In "HTTP/1.1 401 Unauthorized" the spaces are at 8 and 12, so the reason starts at 13. With
    // no second space the reason is empty.
    size_t space = line.find(' ');
    size_t reason = space == std::string_view::npos ? space : line.find(' ', space + 1);
    sink.msg->reason = reason == std::string_view::npos ? std::string() : std::string(line.substr(reason + 1));
    return n;
  }
  size_t colon = line.find(':');
  // The blank line that ends the head lands here; it must still return n, or libcurl would abort
  // the transfer.
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  sink.msg->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  return n;
}

// The options every exchange shares: bounded in time, no proxy, no
// redirect, no signals (threads), only http and https.
void CommonOptions(CURL* c, const HttpUrl& url, const HttpLimits& limits) {
  // libcurl copies string options, so the temporary may die after this line. That does not hold
  // for the request body and the header list.
  curl_easy_setopt(c, CURLOPT_URL, FormatHttpUrl(url).c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Connecting never gets more time than the whole exchange: limits of 3000 and 8000 give 3000,
  // limits of 3000 and 1000 give 1000.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(limits.connectMs, limits.totalMs)));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalMs));
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  // Camera certificates are self-signed: trust is the pin, not an authority.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
}

// Runs the transfer on a multi handle so that the caller's cancelFd or the
// program's stop ends it at once.
CURLcode Perform(CURL* c, int cancelFd, bool& cancelled) {
  // Checked before anything is set up, so no connection is opened once the stop is raised.
  cancelled = kavo::PeerExchangesStopped();
  if (cancelled) return CURLE_ABORTED_BY_CALLBACK;
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, c);
  CURLcode result = CURLE_OK;
  for (int running = 1;;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (!running) {
      int left = 0;
      // Only one handle is on this multi, so the first message is its final result.
      CURLMsg* m = curl_multi_info_read(multi, &left);
      result = m && m->msg == CURLMSG_DONE ? m->data.result : CURLE_FAILED_INIT;
      break;
    }
    // With cancelFd at -1 only the first entry is passed on, and the second keeps its revents of 0
    // for the test below.
    curl_waitfd extra[2] = {{kavo::PeerStopFd(), CURL_WAIT_POLLIN, 0}, {cancelFd, CURL_WAIT_POLLIN, 0}};
    // Returns early on socket activity or a readable stop; the 1000 ms bound means that the stop
    // flag is looked at again even when nothing happens.
    curl_multi_poll(multi, extra, cancelFd >= 0 ? 2 : 1, 1000, nullptr);
    if (extra[0].revents || extra[1].revents || kavo::PeerExchangesStopped()) {
      cancelled = true;
      break;
    }
  }
  // The easy handle is detached before the multi goes, because the caller still owns it and reads
  // results from it.
  curl_multi_remove_handle(multi, c);
  curl_multi_cleanup(multi);
  return result;
}

int MapResult(CURLcode code, bool cancelled, const Sink& sink) {
  // Must come first: a transfer cancelled midway leaves Perform's result at CURLE_OK, which would
  // otherwise pass for a complete answer.
  if (cancelled) return kOvfCancelled;
  if (sink.overflow) return kOvfParse;
  switch (code) {
    case CURLE_OK: return kOvfOk;
    case CURLE_URL_MALFORMAT: return kOvfBadArgs;
    case CURLE_UNSUPPORTED_PROTOCOL:  // an answer without an HTTP status line
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_PARTIAL_FILE:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WRITE_ERROR: return kOvfParse;
    // Name lookup, refusal, timeouts, TLS failures and a pin mismatch all end here.
    default: return kOvfConnect;
  }
}

// "host:port" of the pin store, IPv6 hosts bracketed.
std::string HostPort(const HttpUrl& url) {
  const bool v6 = url.host.find(':') != std::string::npos;
  return (v6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

// The first contact with an https address: a handshake only, nothing sent,
// and the key the server showed becomes its pin.
int LearnPin(const HttpUrl& url, const HttpLimits& limits, int cancelFd, std::string& pin) {
  Easy c(curl_easy_init());
  if (!c) return kOvfConnect;
  CommonOptions(c.get(), url, limits);
  // libcurl stops after the connection and TLS handshake, so no request is sent.
  curl_easy_setopt(c.get(), CURLOPT_CONNECT_ONLY, 1L);
  // Must be set before the transfer, or there is no certificate to read afterwards.
  curl_easy_setopt(c.get(), CURLOPT_CERTINFO, 1L);
  bool cancelled = false;
  CURLcode code = Perform(c.get(), cancelFd, cancelled);
  if (cancelled) return kOvfCancelled;
  if (code != CURLE_OK) return kOvfConnect;
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(c.get(), CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
    return kOvfConnect;
  // Entry 0 is the server's own certificate, the rest its chain. Fields read "name:value", so
  // skipping the 5 characters of "Cert:" leaves the PEM text. The list belongs to the handle and
  // must be read while c lives.
  for (curl_slist* field = info->certinfo[0]; field; field = field->next)
    if (std::string_view(field->data).rfind("Cert:", 0) == 0) pin = TlsPinOfPem(field->data + 5);
  return pin.empty() ? kOvfConnect : kOvfOk;
}

}  // namespace

int HttpExchange(const HttpUrl& url, const HttpRequest& request, const HttpLimits& limits, int cancelFd,
                 HttpMessage& response) {
  if ((url.scheme != "http" && url.scheme != "https") || url.host.empty()) return kOvfBadArgs;
  GlobalInit();
  std::string pin;
  if (url.scheme == "https") {
    const std::string key = HostPort(url);
    pin = TlsPinOf(key);
    if (pin.empty()) {
      // Relies on kOvfOk being 0: any other code ends the exchange before the request is sent.
      if (int r = LearnPin(url, limits, cancelFd, pin)) return r;
      RememberTlsPin(key, pin);
      kavo::SysLog(4, "Vistel: the certificate key of %s is pinned at first contact", key.c_str());
    }
  }
  Easy c(curl_easy_init());
  if (!c) return kOvfConnect;
  CommonOptions(c.get(), url, limits);
  // libcurl compares the key during the handshake and fails before sending the request if it
  // differs.
  if (!pin.empty()) curl_easy_setopt(c.get(), CURLOPT_PINNEDPUBLICKEY, pin.c_str());
  List headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // A value may carry a peer's words (a digest challenge): never a line break.
    if (line.find_first_of("\r\n") != std::string::npos || name.empty()) return kOvfBadArgs;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return kOvfConnect;
    // curl_slist_append returns the head, which is the same pointer once the list isn't empty.
    // Without the release, reset would free the list it is about to hold. On a failed append the
    // old list is still owned and gets freed.
    headers.release();
    headers.reset(next);
  }
  // No "Expect: 100-continue" pause before the body.
  curl_slist* next = curl_slist_append(headers.get(), "Expect:");
  if (!next) return kOvfConnect;
  headers.release();
  headers.reset(next);
  curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "POST" || !request.body.empty()) {
    // The body isn't copied, so request must stay unchanged until Perform returns. The explicit
    // size lets it hold NUL bytes, and an empty POST still goes out as a POST with length 0.
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  // Refuses early when the declared length is too large; the Sink catches answers that declare
  // none, and counts the head too.
  curl_easy_setopt(c.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  // Collected locally, so the caller's response changes only on success.
  HttpMessage msg;
  Sink sink{limits.maxBytes, 0, false, &msg};
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &sink);
  bool cancelled = false;
  const CURLcode code = Perform(c.get(), cancelFd, cancelled);
  if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
    kavo::SysLog(3, "Vistel: %s shows another certificate key than the one pinned at first contact; refused",
                 HostPort(url).c_str());
  const int r = MapResult(code, cancelled, sink);
  if (r != kOvfOk) return r;
  // libcurl writes a long through this pointer, so an int would not do. An HTTP error such as 401
  // still returns kOvfOk; the caller has to look at the status.
  long status = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  msg.status = static_cast<int>(status);
  response = std::move(msg);
  return kOvfOk;
}

}  // namespace vistel
