// The Ethernet page: read from the recorder, the exact text Apply sends,
// the address fields following the addressing mode only after a successful
// answer, and the fixed-address check that keeps the recorder reachable.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "haldenconfig/CNetworkLanConfigDlg.h"
#include "tests/haldenconfig/PageTestFixture.h"

using namespace halden;
using namespace halden_test;

namespace {

// The fields that the addressing mode enables or greys together, the two cloud fields (2124 and
// 2090) included; the expected count of 8 below is the length of this list.
constexpr int kEdits[] = {2070, 2074, 2078, 2082, 2085, 2086, 2124, 2090};

class LanPageTest : public RecorderPageTest<CNetworkLanConfigDlg> {
 protected:
  void SetUp() override { Open(kPageLan, QStringLiteral("以太网设置")); }
  QComboBox* Dhcp() { return page->findChild<QComboBox*>(QStringLiteral("2066")); }
  // Clicks Apply and returns the text of the message that follows. The count is read before the
  // click so that an earlier message is not taken for the answer.
  QString ApplyAndWait() {
    const int shown = dlg->MsgDlg()->ShownCount();
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("2123")), Qt::LeftButton);
    return WaitMessage(shown);
  }
  int EnabledEdits() {
    int n = 0;
    // isEnabled() adds 0 or 1. A read-only field still counts as enabled, so 2124 is part of the
    // 8.
    for (int id : kEdits) n += page->Field(id)->isEnabled();
    return n;
  }
};

TEST_F(LanPageTest, ReadsTheRecorderAndApplySendsTheExactText) {
  const NvrState state = sim->State();
  EXPECT_EQ(Dhcp()->currentText(), QStringLiteral("禁用"));
  EXPECT_EQ(page->Field(2070)->text().toStdString(), state.ipAddress);
  EXPECT_EQ(page->Field(2082)->text().toStdString(), state.macAddress);
  EXPECT_EQ(page->Field(2124)->text().toStdString(), state.cloudId);
  EXPECT_EQ(page->Field(2090)->text().toStdString(), state.cloudLogin);
  EXPECT_TRUE(page->Field(2124)->isReadOnly());
  EXPECT_EQ(EnabledEdits(), 8);
  SaveShot(page, "halden_lan_page");

  page->Field(2070)->setText(QStringLiteral("127.0.0.9"));
  // A cleared DNS field is sent as an empty attribute, not left out, and empties the recorder's
  // value.
  page->Field(2085)->clear();
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("以太网设置设置成功！"));
  ASSERT_EQ(SetTexts(2025).size(), 1u);
  EXPECT_EQ(SetTexts(2025)[0],
            "<LANConfig\r\nDHCP=\"0\"\r\nIPAddress=\"127.0.0.9\"\r\nNetmask=\"255.0.0.0\"\r\nGateway=\"127.0.0.1\"\r\n"
            "MacAddress=\"02:00:00:00:00:01\"\r\nDNS1=\"\"\r\nDNS2=\"\"\r\nLogin=\"1\"\r\nCloundID=\"NVR7300001\"\n/>");
  EXPECT_EQ(sim->State().ipAddress, "127.0.0.9");
  EXPECT_EQ(sim->State().dns1, "");
}

TEST_F(LanPageTest, FieldsFollowTheModeOnlyAfterASuccessfulAnswer) {
  Dhcp()->setCurrentIndex(1);
  EXPECT_EQ(EnabledEdits(), 8) << "a change of the list alone leaves the fields";
  // The recorder refuses once: the fields keep their state.
  NvrFault refuse;
  refuse.refuse = true;
  sim->SetFault(2025, refuse);
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("以太网设置设置失败！"));
  EXPECT_EQ(EnabledEdits(), 8);
  sim->ClearFaults();
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("以太网设置设置成功！"));
  EXPECT_EQ(EnabledEdits(), 0) << "automatic addressing greys all eight, the cloud fields too";
  // rfind with position 0 checks the beginning of the text. The address is still sent although
  // automatic addressing is chosen.
  EXPECT_EQ(SetTexts(2025).back().rfind("<LANConfig\r\nDHCP=\"1\"\r\nIPAddress=\"127.0.0.1\"", 0), 0u);
  EXPECT_EQ(sim->State().dhcp, "1");

  // Read back: "1" exactly is automatic, anything else fixed.
  struct Case {
    const char* dhcp;
    int entry;
  };
  for (const Case& c : {Case{"1", 1}, Case{"true", 0}, Case{"01", 0}, Case{"0", 0}}) {
    sim->EditState([&](NvrState& s) { s.dhcp = c.dhcp; });
    // The answer comes through the event loop, so the test waits for this count to rise before it
    // looks at the controls.
    const int applied = page->AppliedCount();
    dlg->RequestPageConfig(kPageLan);
    ASSERT_TRUE(PumpUntil([&] { return page->AppliedCount() > applied; }));
    EXPECT_EQ(Dhcp()->currentIndex(), c.entry) << c.dhcp;
    EXPECT_EQ(EnabledEdits(), c.entry == 1 ? 0 : 8) << c.dhcp;
  }
}

TEST_F(LanPageTest, FixedAddressesMustBeDottedQuadsBeforeAnythingIsSent) {
  struct Case {
    int field;
    const char* text;
  };
  // Each round spoils one field and then restores it, so the message is owed to that field alone.
  // The last text would add a second DHCP attribute if it were sent unescaped.
  for (const Case& c : {Case{2070, "127.0.0"}, Case{2070, ""}, Case{2074, "255.0.0.0.0"}, Case{2078, "gw"},
                        Case{2070, "127.0.0.1\" DHCP=\"1"}}) {
    const QString before = page->Field(c.field)->text();
    page->Field(c.field)->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(ApplyAndWait(), QStringLiteral("IP地址、子网掩码或网关格式不正确！")) << c.text;
    page->Field(c.field)->setText(before);
  }
  // No text at all reached the recorder: the format check runs before the sending.
  EXPECT_TRUE(SetTexts(2025).empty());
  // An empty gateway is allowed, and with automatic addressing nothing is checked.
  page->Field(2078)->clear();
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("以太网设置设置成功！"));
  Dhcp()->setCurrentIndex(1);
  page->Field(2070)->setText(QStringLiteral("x\"<&"));
  EXPECT_EQ(ApplyAndWait(), QStringLiteral("以太网设置设置成功！"));
  // The text is escaped on its way out, and the recorder's state below holds it again as typed.
  EXPECT_NE(SetTexts(2025).back().find("IPAddress=\"x&quot;&lt;&amp;\""), std::string::npos);
  EXPECT_EQ(sim->State().ipAddress, "x\"<&") << "the recorder's own address with automatic addressing";
}

TEST_F(LanPageTest, AnswerWithChildrenIsIgnoredAsAWhole) {
  // Makes the recorder's answer to the page's read request carry child elements.
  sim->SetFault(2005, [] {
    NvrFault f;
    f.children = true;
    return f;
  }());
  page->Field(2070)->setText(QStringLiteral("kept"));
  const int applied = page->AppliedCount();
  dlg->RequestPageConfig(kPageLan);
  // The count rises for an ignored answer too. This wait therefore proves that the answer arrived,
  // and "kept" below that it was not applied; without it the check would pass simply by running
  // too early.
  ASSERT_TRUE(PumpUntil([&] { return page->AppliedCount() > applied; }));
  EXPECT_EQ(page->Field(2070)->text(), QStringLiteral("kept"));
}

}  // namespace
