#pragma once
// The bridge between a configuration web page and the program: the page's
// script writes parameters into elements with fixed ids, fires a trigger,
// and reads the result from another element; the program answers
// invitations by calling a script function of the page. The bridge works
// over an abstract document, so it needs no web engine; the program ships
// no such page and loads none from language libraries.
//
// What a page can do is narrowed: device ids and codes must be decimal
// numbers and the id must name a known device, and a device's password is
// never handed to script.
#include <functional>
#include <string>
#include <vector>

class IMirtelCtrl;

class IHtmlDocument {
 public:
  virtual ~IHtmlDocument() = default;
  // GBK inner texts of elements by id; empty for a missing element.
  virtual std::string GetInnerText(const std::string& id) = 0;
  virtual void SetInnerText(const std::string& id, const std::string& text) = 0;
  // Calls a script function with text arguments; false when there is none.
  virtual bool CallFunction(const std::string& name, const std::vector<std::string>& args) = 0;
};

class HtmlConfigBridge {
 public:
  static constexpr int kNoResult = -10000;  // nothing is written back
  static constexpr int kRefused = -1;       // the page asked for something it may not
  static constexpr int kInviteEvent = 81;

  // doc may be null (no page loaded): every trigger then does nothing.
  // ctrl gives the process's device control at each call (null: none yet).
  HtmlConfigBridge(IHtmlDocument* doc, std::function<IMirtelCtrl*()> ctrl) : m_doc(doc), m_ctrl(std::move(ctrl)) {}

  // Click on "SaveButton" and on "StartPlay".
  void OnDeviceMessage();
  void OnStartPlay();

  int SendDeviceMessage(const std::string& devId, const std::string& type, const std::string& code,
                        const std::string& status, const std::string& xml);
  int InviteVideo(const std::string& videoId, const std::string& streamType, const std::string& videoPort,
                  const std::string& groupType);
  void NotifyInviteEvent(int event, const std::string& text);
  int StopStream(long /*devId*/, long /*code*/) { return 0; }
  bool CallScript(const std::string& function, const std::vector<std::string>& args);

 private:
  std::string Get(const char* id) { return m_doc ? m_doc->GetInnerText(id) : std::string(); }
  void Set(const char* id, const std::string& text) {
    if (m_doc) m_doc->SetInnerText(id, text);
  }

  IHtmlDocument* m_doc;
  std::function<IMirtelCtrl*()> m_ctrl;
};

// A whole decimal number (optional sign, 1 to 9 digits) or false.
bool ParseDecimalId(const std::string& text, long* value);
