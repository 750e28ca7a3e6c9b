#pragma once
// The bare cost of live video: streams pulled by the RTSP client, each read
// by its own thread into its own offscreen player laid out in a plain grid,
// with nothing of the program around them.
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"

namespace kavo::bench {

class BarePlayers : public _IPulvexCtrlEvents {
 public:
  // n players of cellWidth x cellHeight in a grid of ceil(sqrt(n)) columns.
  BarePlayers(int n, int cellWidth, int cellHeight);
  ~BarePlayers() override;

  // Player i plays urls[i % urls.size()].
  void Open(const std::vector<std::string>& urls);
  std::vector<CFlowenCtrl*> Players() const;

  void StatusNotify(long, long, const char*, const BYTE*) override {}
  void MediaRecv(long id, long type, const BYTE* block, long) override;
  void VideoDataRecv(long, const BYTE*, long, const BYTE*, long) override {}
  void AudioDataRecv(long, const BYTE*, long, const BYTE*, long) override {}

 private:
  struct Stream {
    long id = 0;
    long renderId = 0;
    CFlowenCtrl* player = nullptr;
    bool audio = false;  // the stream carries sound
    std::thread reader;
  };
  void Read(Stream& s);

  QWidget m_grid;
  CPulvexCtrl m_ctrl;
  std::vector<std::unique_ptr<Stream>> m_streams;
  std::map<long, Stream*> m_byId;
  std::atomic<bool> m_run{true};
};

}  // namespace kavo::bench
