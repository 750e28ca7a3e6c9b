#pragma once
// The record schedule page: one channel's week of half-hour cells (no
// recording, timed, motion), painted with the mouse, written to that channel
// and to every other channel ticked below the grid.
#include <array>
#include <map>
#include <string>

#include "haldenconfig/CConfigPage.h"
#include "haldenconfig/PageAnswers.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace halden {

class CColorListCtrl;

class CRecordSettingConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2012;
  static constexpr int kGridId = 2160, kChannelListId = 2164, kAllChannelsId = 2304, kApplyId = 2027;
  static constexpr int kNoRecordId = 2182, kTimedId = 2184, kMotionId = 2186;
  static constexpr int kCopyBoxes = 48;
  static constexpr int kScheduleLength = 7 * 48;
  static constexpr int kNarrowStep = 100;
  static constexpr int kChannelPauseMs = 50;

  CRecordSettingConfigDlg(CTessarDlg* container, QWidget* parent);

  // Called by the container each time the page is selected, after the get
  // request: the channel list from the recorder's channel count.
  void InitChannels();
  // The host's narrow (non-zero) or wide (zero) layout.
  void NarrowWindow(int bNarrow);

  CColorListCtrl* Grid() const { return m_grid; }
  QComboBox* ChannelList() const { return m_channels; }
  // The copy box of channel ID k (0-based), or nullptr past the last box.
  QCheckBox* CopyBox(int k) const;
  QCheckBox* AllChannels() const { return m_all; }
  QPushButton* ApplyButton() const { return m_apply; }
  const std::map<int, _RecordInfo>& Schedules() const { return m_schedules; }
  // The grid as schedule text: 336 digits, Sunday first; empty while a cell
  // holds no state yet.
  std::string ScheduleText() const;
  // The control id of a copy box by channel ID.
  static int CopyBoxId(int k) { return k < 16 ? 2305 + k : 2327 + (k - 16); }

  void ClearPage() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;
  // The verdicts of one Apply, one per channel sent: one text for them all.
  void ShowSetResult(bool refused) override;
  // Verdicts still awaited are not waited for any more.
  void OnVerdictLost() override;
  // A page narrower than its drawn 670 pixels (a small screen) narrows the
  // grid and keeps Apply inside.
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Column widths for the grid's present width.
  void FitColumns();
  void OnSelchangeChannel(int index);
  void OnModeClicked();
  void OnAllChannelsClicked();
  void OnApply();
  void LoadChannel(int channel);
  void SetCopyBox(int k, bool checked);

  CColorListCtrl* m_grid;
  QButtonGroup* m_modes;
  QComboBox* m_channels;
  QCheckBox* m_all;
  std::array<QCheckBox*, kCopyBoxes> m_copy{};
  QPushButton* m_apply;
  int m_channelCount = 0;
  int m_selected = 0;
  bool m_narrowed = false;
  std::map<int, _RecordInfo> m_schedules;  // by position in the last answer
  // The channels' sets whose verdicts are not in yet, and whether one of
  // them was refused (the operator was told once).
  int m_setsAwaited = 0;
  bool m_setRefused = false;
};

}  // namespace halden
