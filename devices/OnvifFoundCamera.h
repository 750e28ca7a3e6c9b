#pragma once
// A camera the ONVIF search found becomes a device record only with a login
// it accepts: the search's factory login first, then what the operator
// types when the camera refuses it. The settings page's batch add and the
// main window's one-key add both add found cameras through here.
#include <QString>

#include <string>

#include "core/Records.h"

class QWidget;

struct OnvifFoundAdd {
  enum Outcome { kAdded, kListed, kCancelled, kRefused, kNoAnswer };
  Outcome outcome = kNoAnswer;
  QString failure;  // what the operator is told when the camera was not added
};

// Adds the camera at the service address `url` (its numeric host is the
// record's address, id and name) to the group, unless a record has that
// address. The login is checked against the camera; a refused one is asked
// for again (the question names the address) until the camera takes it or
// the operator cancels.
OnvifFoundAdd AddFoundOnvifCamera(const std::string& url, const std::string& group, const std::string& user,
                                  const std::string& password, QWidget* parent);

// The record of a found camera the login opened: `info` is what the camera
// told about itself; the service's HTTP port becomes WebPort and the RTSP
// port of its first profile VideoPort.
DevInfo FoundOnvifRecord(const std::string& address, const std::string& url, const std::string& group,
                         const std::string& user, const std::string& password, const OnvifDevInfoBlock& info,
                         size_t recordsBefore);

// One line of what happened to a found device: its address and the text.
QString FoundDevLine(const std::string& address, unsigned text);

// The message of a batch of adds: the success text when anything was added,
// followed by one line per camera that was not.
QString FoundAddSummary(bool added, const QStringList& failures);
