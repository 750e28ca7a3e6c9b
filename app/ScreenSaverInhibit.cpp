/*
 * Asks the desktop's screen saver service over the session bus to stay off, and withdraws that
 * request on destruction.
 */
#include "app/ScreenSaverInhibit.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {
const char* kService = "org.freedesktop.ScreenSaver";
const char* kPath = "/org/freedesktop/ScreenSaver";
}  // namespace

ScreenSaverInhibit::ScreenSaverInhibit() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no session bus: nothing to inhibit
  QDBusInterface saver(kService, kPath, kService, bus);
  if (!saver.isValid()) return;
  QDBusReply<uint32_t> reply = saver.call("Inhibit", "Kavo", "video surveillance");
  // When the call fails the cookie stays 0, which the destructor takes as nothing to withdraw.
  if (reply.isValid()) m_cookie = reply.value();
}

ScreenSaverInhibit::~ScreenSaverInhibit() {
  if (!m_cookie) return;
  QDBusInterface saver(kService, kPath, kService, QDBusConnection::sessionBus());
  if (saver.isValid()) saver.call("UnInhibit", m_cookie);
}
