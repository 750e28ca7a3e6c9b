// Fuzz entry for what the general, time, Ethernet and user pages read of a
// recorder's answer: the text through the XML gate, every element of the
// first two levels read as an account (fields cut to their limit), and
// every attribute value through the number readers of the time page.
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/PeerXml.h"
#include "haldenconfig/AnswerNumbers.h"
#include "haldenconfig/UserAccount.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void ReadNumbers(const char* value) {
  const char* end = nullptr;
  halden::LeadingNumber(value, &end);
  Require(end >= value);
  long long clock[6];
  halden::ReadClock(value, clock);
  long long week[5];
  const int count = halden::ReadWeekTime(value, week);
  Require(count >= 0 && count <= 5);
}

void ReadElement(const TiXmlElement& element) {
  const halden::_UserAccountInfo a = halden::ReadUserAccount(element);
  for (const std::string* field :
       {&a.Username, &a.LoginStat, &a.Status, &a.Email, &a.LocalAuthority, &a.RemoteAuthority})
    Require(field->size() <= halden::_UserAccountInfo::kFieldLimit);
  Require(a.Password.size() <= halden::_UserAccountInfo::kFieldLimit);
  for (const TiXmlAttribute* attr = element.FirstAttribute(); attr; attr = attr->Next()) ReadNumbers(attr->Value());
  const std::string request = halden::BuildUserRequest(halden::kUserModify, a);
  TiXmlDocument back;
  Require(kavo::xml::ParsePeerXml(back, request));  // what we send is always well-formed
  halden::IsValidEmail(a.Email);
}

}  // namespace

int FuzzPageAnswers(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TiXmlDocument doc;
  if (!kavo::xml::ParsePeerXml(doc, text)) return 0;
  for (const TiXmlElement* root = doc.FirstChildElement(); root; root = root->NextSiblingElement()) {
    ReadElement(*root);
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
      ReadElement(*child);
  }
  return 0;
}
