// Memory for passwords: left out of core dumps, zeroed when given back, and
// used by the records that hold passwords for as long as the program runs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/GlobalLists.h"
#include "core/Records.h"
#include "core/SecretMemory.h"
#include "core/Settings.h"
#include "core/XmlWipe.h"

namespace {

using kavo::IsSecretMemory;
using kavo::SecretString;

// The VmFlags line of the mapping of /proc/self/smaps that holds address.
std::string VmFlagsOf(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-') inside = at >= lo && at < hi;
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

TEST(SecretMemory, BlocksOfEverySizeAreMarkedNotToBeDumpedAndComeZeroed) {
  for (size_t size : {1u, 31u, 40u, 2000u, 16384u, 16385u, 300000u}) {
    auto* block = static_cast<unsigned char*>(kavo::SecretAlloc(size));
    EXPECT_TRUE(IsSecretMemory(block)) << size;
    EXPECT_NE(VmFlagsOf(block).find(" dd"), std::string::npos) << size << ": " << VmFlagsOf(block);
    bool zero = true;
    for (size_t i = 0; i < size; ++i) zero = zero && block[i] == 0;
    EXPECT_TRUE(zero) << size;
    std::memset(block, 'x', size);
    kavo::SecretFree(block, size);
    // A small block is reused: it comes back zeroed, not with the text.
    if (size <= 16384) {
      auto* again = static_cast<unsigned char*>(kavo::SecretAlloc(size));
      EXPECT_EQ(again[0], 0) << size;
      EXPECT_EQ(again[size - 1], 0) << size;
      kavo::SecretFree(again, size);
    }
  }
  int onStack = 0;
  EXPECT_FALSE(IsSecretMemory(&onStack));
}

TEST(SecretMemory, AShortPasswordIsNotKeptInsideTheObject) {
  SecretString password("pw");  // std::string would keep it in the object itself
  EXPECT_TRUE(IsSecretMemory(password.c_str()));
  EXPECT_EQ(password, "pw");
  SecretString copy = password;
  EXPECT_TRUE(IsSecretMemory(copy.c_str()));
  EXPECT_NE(copy.c_str(), password.c_str());
  copy.assign("a longer password of a recorder");
  EXPECT_TRUE(IsSecretMemory(copy.c_str()));
  EXPECT_EQ(copy.size(), 31u);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_STREQ(copy.c_str(), "");
  EXPECT_STREQ(SecretString(nullptr).c_str(), "");
}

// A parsed answer that carried passwords: every text and attribute value is
// overwritten where TinyXML holds it, before the document frees it.
TEST(SecretMemory, AWipedDocumentHoldsNoneOfItsValues) {
  TiXmlDocument doc;
  doc.Parse("<U><A Username=\"admin\" Password=\"Qz7-secret\"/><P>Qz7-text</P></U>");
  ASSERT_FALSE(doc.Error());
  const std::string& attribute = doc.RootElement()->FirstChildElement("A")->LastAttribute()->ValueStr();
  const std::string& text = doc.RootElement()->FirstChildElement("P")->FirstChild()->ValueStr();
  kavo::xml::WipeDocument(doc);
  EXPECT_EQ(attribute, std::string(10, '\0'));
  EXPECT_EQ(text, std::string(8, '\0'));
}

TEST(SecretMemory, TheRecordsThatHoldPasswordsLiveInIt) {
  DevInfo device = MakeZeroDevInfo();
  std::strcpy(device.LoginPsw, "camera-pw");
  g_lstDevInfo.push_back(device);
  EXPECT_TRUE(IsSecretMemory(g_lstDevInfo.back().LoginPsw));
  g_lstDevInfo.pop_back();

  _VSS_NODE_INFO server{};
  std::strcpy(server.Password, "relay-pw");
  g_lstVssNode.push_back(server);
  g_lstVssReLogin.push_back(server);
  EXPECT_TRUE(IsSecretMemory(g_lstVssNode.back().Password));
  EXPECT_TRUE(IsSecretMemory(g_lstVssReLogin.back().Password));
  g_lstVssNode.pop_back();
  g_lstVssReLogin.pop_back();

  kavo::SecretBox<DevInfo> shown;
  EXPECT_TRUE(IsSecretMemory((*shown).LoginPsw));
  EXPECT_EQ(shown->DevType, 0) << "a fresh record is zero-filled";

  // The device the operator clicked last, a copy of its record.
  EXPECT_TRUE(IsSecretMemory(g_stClickedDevInfo.LoginPsw));
  EXPECT_EQ(g_stClickedDevInfo.DevType, MakeZeroDevInfo().DevType);
}

}  // namespace
