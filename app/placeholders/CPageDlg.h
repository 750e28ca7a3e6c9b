/*
 * An empty widget whose constructor and handlers each pass their own qualified name to
 * placeholder::Record, so the calls it receives can be followed in order.
 */
#pragma once
// Placeholder: records the calls the main window makes until the real panel exists.
#include <QWidget>

#include "app/placeholders/PlaceholderLog.h"
#include "sys/WinTypes.h"

class CPageDlg : public QWidget {
 public:
  explicit CPageDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CPageDlg");
    placeholder::Record("CPageDlg::CPageDlg");
  }
  void OnBnClickedBtnPreview() { placeholder::Record("CPageDlg::OnBnClickedBtnPreview"); }
  void OnBnClickedBtnRecord() { placeholder::Record("CPageDlg::OnBnClickedBtnRecord"); }
  void OnBnClickedBtnAlarm() { placeholder::Record("CPageDlg::OnBnClickedBtnAlarm"); }
  void OnBnClickedBtnConfig() { placeholder::Record("CPageDlg::OnBnClickedBtnConfig"); }
  // The flag is neither used nor recorded, and the widget's size does not change.
  void ResizeBar(BOOL /*bMax*/) { placeholder::Record("CPageDlg::ResizeBar"); }
};
