#pragma once
// The Ethernet page: automatic addressing, the wired address, mask,
// gateway, hardware address and name servers, and the recorder's cloud id
// and cloud state shown read-only.
#include <array>
#include <string>

#include "haldenconfig/CConfigPage.h"

class QComboBox;
class QLineEdit;

namespace halden {

class CNetworkLanConfigDlg : public CConfigPage {
 public:
  static constexpr int kDialogId = 2004;
  static constexpr int kDhcpId = 2066, kApplyId = 2123;
  // Shown when fixed addressing is asked for with an address, mask or
  // gateway that is not a dotted IPv4 address.
  static constexpr int kBadAddressText = 1580;

  CNetworkLanConfigDlg(CTessarDlg* container, QWidget* parent);

  QLineEdit* Field(int id) const;
  // The text Apply sends for the controls as they stand.
  std::string BuildSetText() const;
  void OnApply();
  void ClearPage() override;

 protected:
  void ApplyAnswer(int command, const std::string& text) override;
  void OnSetAnswer(bool refused) override;

 private:
  // The eight fields follow the addressing mode: editable with fixed
  // addresses, greyed with automatic ones.
  void SetFieldsEnabled(bool enabled);
  bool AddressesValid() const;

  QComboBox* m_dhcp;
};

}  // namespace halden
