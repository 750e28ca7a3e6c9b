#pragma once
// A configuration page against the simulated recorder over loopback: the
// container logged in, shown in a host window, the page selected by its
// tree entry and filled from the recorder's first answer.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <memory>
#include <string>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/CResMsgDlg.h"
#include "haldenconfig/CTessarDlg.h"
#include "haldenconfig/HaldenConfig.h"
#include "sdk/dravik/FakeDravik.h"
#include "tests/haldenconfig/HaldenTestSupport.h"

namespace halden_test {

template <typename Page>
class RecorderPageTest : public ::testing::Test {
 protected:
  // `edit` prepares the recorder's state before the page first reads it.
  void Open(int pageIndex, const QString& treeName, const std::function<void(NvrState&)>& edit = {}) {
    ASSERT_NO_FATAL_FAILURE(OpenUnread(pageIndex, treeName, [&](CNvrSim& s) {
      if (edit) s.EditState(edit);
    }));
    ASSERT_TRUE(halden_test::PumpUntil([&] { return page->AppliedCount() > 0; }));
  }
  // The page selected without waiting for its answer; `prepare` readies the
  // recorder (its state, its faults) before the login.
  void OpenUnread(int pageIndex, const QString& treeName, const std::function<void(CNvrSim&)>& prepare) {
    sim = StartRecorder(4);
    ASSERT_TRUE(sim);
    prepare(*sim);
    host = MakeHostWindow();
    dlg = std::make_unique<halden::CTessarDlg>();
    ASSERT_GT(LogIn(*dlg, "127.0.0.1", sim->Port(), kUser, kPassword), 0);
    ASSERT_TRUE(dlg->Create(host.get()));
    dlg->ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    // The recorder's channels are known, as when an operator picks a page.
    ASSERT_TRUE(halden_test::PumpUntil([&] { return dlg->DevInfoCount() > 1; }));
    page = dynamic_cast<Page*>(dlg->Page(pageIndex));
    ASSERT_TRUE(page);
    Select(treeName);
  }
  // The page's leaf (a group may carry the same name).
  void Select(const QString& treeName) {
    halden_test::SelectPageLeaf(*dlg, treeName);
    ASSERT_TRUE(dlg->Tree()->currentItem() && dlg->Tree()->currentItem()->text(0) == treeName) << "no leaf named so";
  }
  // Waits for the next message box text after `shownBefore` boxes.
  QString WaitMessage(int shownBefore) {
    halden::CResMsgDlg* box = dlg->MsgDlg();
    if (!halden_test::PumpUntil([&] { return box->ShownCount() > shownBefore; })) return QString();
    return box->LastText();
  }
  // The texts of the set requests of `command` the recorder received.
  std::vector<std::string> SetTexts(int command) {
    std::vector<std::string> out;
    for (const NvrRequest& r : sim->Requests())
      if (r.type == dravik::kSet && r.command == command) out.push_back(r.text);
    return out;
  }

  ManualTime time;
  std::unique_ptr<CNvrSim> sim;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<halden::CTessarDlg> dlg;
  Page* page = nullptr;
};

// The same page against the SDK's recording fake: answers the test writes,
// delivered at once, and the calls the page made.
template <typename Page>
class FakeRecorderPageTest : public ::testing::Test {
 protected:
  void Open(int pageIndex, const QString& treeName) {
    dravik::SetImplementation(&fake);
    host = MakeHostWindow();
    dlg = std::make_unique<halden::CTessarDlg>();
    handle = LogIn(*dlg, "127.0.0.1", 8000, kUser, kPassword);
    ASSERT_TRUE(dlg->Create(host.get()));
    dlg->ShowInRect(host.get(), HaldenRect{0, 0, 0, 0});
    page = dynamic_cast<Page*>(dlg->Page(pageIndex));
    ASSERT_TRUE(page);
    Select(treeName);
  }
  void TearDown() override {
    dlg.reset();
    dravik::SetImplementation(nullptr);
  }
  void Select(const QString& treeName) {
    dlg->Tree()->setCurrentItem(dlg->Tree()->findItems(treeName, Qt::MatchExactly | Qt::MatchRecursive)[0]);
  }
  void Answer(int word, const std::string& text) {
    ASSERT_TRUE(fake.DeliverAnswer(handle, word, text));
    PumpMessages(0);
  }
  template <typename W>
  W* Control(int id) {
    return page->template findChild<W*>(QString::number(id));
  }
  std::vector<std::string> SetTexts() {
    std::vector<std::string> out;
    for (const auto& c : fake.Calls())
      if (c.name == "SetConfig") out.push_back(c.text);
    return out;
  }

  ManualTime time;
  FakeDravik fake;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<halden::CTessarDlg> dlg;
  Page* page = nullptr;
  int handle = 0;
};

}  // namespace halden_test
