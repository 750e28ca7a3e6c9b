/*
 * Chooses the route of a PTZ text by the device's connect mode. The sender passes the text on
 * unchanged, so a recorder channel's text has to be wrapped before it is sent.
 */
#include "live/DevicePtz.h"

#include <cstdio>

#include "live/CRtspEvents.h"
#include "sdk/mirtel/IMirtelCtrl.h"
#include "sdk/pulvex/IPulvexCtrl.h"

namespace live {

std::string WrapForRecorderChannel(const DevInfo& dev, const std::string& text) {
  if (dev.DevType != DEV_TYPE_NVR) return text;
  char buf[10240];
  // CurNVRChannel counts from 1: channel 3 goes out as channelid 2.
  std::snprintf(buf, sizeof buf, "<channelid>%d</channelid>\n%s", dev.CurNVRChannel - 1, text.c_str());
  return buf;
}

long SendPtzText(const DevInfo& dev, const DevInfo* record, const std::string& text) {
  if (dev.VisitMod != VISIT_P2P) return dev.pMirtelCtrl ? dev.pMirtelCtrl->SendPtzCmd(dev.MirtelId, text.c_str()) : -1;
  long ret = -1;
  if (record)
    for (CRtspEvents* s : {record->pRtspEvent1, record->pRtspEvent2})
      if (s && s->m_bRenderMedia && s->m_pPulvexCtrl) ret = s->m_pPulvexCtrl->SendPtzCmd(s->m_lStreamId, text.c_str());
  return ret;
}

}  // namespace live
