// Media demo: plays a test RTSP stream in a window (the project's own test
// server, or an url given with --url), takes snapshots in the three picture
// formats, and records the stream as an AVI and an MP4 file at once.
// --auto N plays and records N seconds, snapshots and quits, for runs under
// Xvfb.
#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <QDir>
#include <ctime>

#include "sdk/corda/CCordaCtrl.h"
#include "sdk/flowen/CFlowenCtrl.h"
#include "sdk/pulvex/CPulvexCtrl.h"
#include "sdk/quadro/CMP4Writer.h"
#include "sys/AppPaths.h"
#include "sys/SysLog.h"
#include "tools/rtspserver/RtspTestServer.h"

using namespace kavo;

namespace {

// Opens the player when the stream's parameters arrive and feeds it from a
// reader thread, the way a stream session does.
class DemoSession : public _IPulvexCtrlEvents {
 public:
  // Only references are kept, so the controller, the player and the label must outlive the
  // session.
  DemoSession(CPulvexCtrl& ctrl, CFlowenCtrl& player, QLabel& status)
      : m_ctrl(ctrl), m_player(player), m_status(status) {}
  ~DemoSession() override { Stop(); }

  void Start(const std::string& url) {
    // Listening starts before the stream is added, so the session is already registered when its
    // events begin.
    m_ctrl.Advise(this);
    m_id = m_ctrl.AddStream(url.c_str(), "", "", 1);
  }
  // The reader is joined before the stream is deleted, so it never reads from a removed one. May
  // be called repeatedly: the join is guarded and m_id is 0 after the first time. main relies on
  // this, as does the destructor.
  void Stop() {
    m_run = false;
    if (m_reader.joinable()) m_reader.join();
    if (m_id > 0) m_ctrl.DeleteStream(m_id);
    m_ctrl.Unadvise(this);
    m_id = 0;
  }
  long RenderId() const { return m_renderId; }

  void StatusNotify(long id, long code, const char* text, const BYTE*) override {
    if (id == m_id) m_status.setText(QString("stream %1: status %2 %3").arg(id).arg(code).arg(QString::fromUtf8(text)));
  }
  void MediaRecv(long id, long type, const BYTE* block, long) override {
    if (id != m_id || type != kMediaTypeParam) return;
    _MEDIA_PARAM p;
    // The block is a plain byte pointer; copying it gives a properly aligned structure to read
    // from.
    memcpy(&p, block, sizeof p);
    // The player is opened for the first parameter block only. Later blocks keep the same render
    // id and just set the decoders up again.
    if (!m_renderId) {
      m_renderId = m_player.OpenPlayer("TEST");
      m_player.SetFullDisp(0);
      m_player.SetBufferTick(300);
      m_player.SetBufferCount(10);
    }
    {
      // StartRecording reads m_param under this lock. It is held for the copy alone, so the
      // decoder setup below does not block recording.
      std::lock_guard<std::mutex> g(m_recLock);
      m_param = p;
    }
    m_player.SetupDecoder(kMediaVideo, m_renderId, reinterpret_cast<const BYTE*>(&p.video), sizeof p.video);
    if (p.bHaveAudio)
      m_player.SetupDecoder(kMediaAudio, m_renderId, reinterpret_cast<const BYTE*>(&p.audio), sizeof p.audio);
    // exchange returns the old value, so only the first block starts the reader; assigning to a
    // thread that is still running would end the program. The decoders are set up by then, ready
    // for the first frame.
    if (!m_run.exchange(true)) m_reader = std::thread([this] { Read(); });
  }
  // Records the stream into folder as an AVI file (the recorder) and an MP4
  // file, both named by the start time; false when no stream is known yet.
  bool StartRecording(const std::string& folder) {
    std::lock_guard<std::mutex> g(m_recLock);
    // bHaveVideo stays zero until MediaRecv has stored parameters. Video is required, audio is
    // optional.
    if (m_recording || !m_param.bHaveVideo) return false;
    QDir().mkpath(QString::fromStdString(folder));
    m_corda.BeginStream(1);
    m_corda.SetVideoParam(1, &m_param.video);
    if (m_param.bHaveAudio) m_corda.SetAudioParam(1, &m_param.audio);
    m_fileId = m_corda.StartRecord(1, folder.c_str(), 0, 0, 1800, 1);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char name[32];
    // A start at 09:05:07 with audio gives "090507-av-1.mp4"; without audio, "090507-vv-1.mp4".
    std::snprintf(name, sizeof name, "%02d%02d%02d-%s-1.mp4", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  m_param.bHaveAudio ? "av" : "vv");
    m_mp4Path = folder + "/" + name;
    const long mp4 = m_mp4.OpenWrite(m_mp4Path.c_str(), &m_param.video, m_param.bHaveAudio ? &m_param.audio : nullptr);
    // One opened file is enough to count as recording; the session fails only when both writers
    // do.
    m_recording = m_fileId > 0 || mp4 > 0;
    return m_recording;
  }
  // Closes both files; their paths.
  std::pair<std::string, std::string> StopRecording() {
    // Record checks m_recording under the same lock, so no frame can reach a file while it is
    // being closed or afterwards.
    std::lock_guard<std::mutex> g(m_recLock);
    // The caller takes two empty paths to mean that nothing was being recorded.
    if (!m_recording) return {};
    m_recording = false;
    // The recorder makes its file with the first key frame: its name is known by now.
    m_aviPath = m_corda.CurrentFile(m_fileId);
    m_corda.StopRecord(m_fileId);
    m_corda.EndStream(1);
    m_mp4.CloseFile();
    return {m_aviPath, m_mp4Path};
  }
  bool Recording() const { return m_recording; }

  void VideoDataRecv(long, const BYTE*, long, const BYTE*, long) override {}
  void AudioDataRecv(long, const BYTE*, long, const BYTE*, long) override {}

 private:
  // Body of the reader thread. It passes each frame to the player first and then to the recording,
  // until Stop clears m_run.
  void Read() {
    m_ctrl.RegisterReader(m_id, m_id);
    std::vector<BYTE> buf(kFrameBufferSize);
    while (m_run) {
      for (long type : {kMediaVideo, kMediaAudio}) {
        // Set afresh for each read: the call gets pointers to both and leaves the actual sizes in
        // them, so old values would shrink the next read.
        long len = kFrameBufferSize, infoLen = kFrameInfoSize;
        _FRAME_INFO info{};
        auto* pinfo = reinterpret_cast<BYTE*>(&info);
        long rc = type == kMediaVideo ? m_ctrl.ReadVideoFrame(m_id, m_id, buf.data(), &len, pinfo, &infoLen)
                                      : m_ctrl.ReadAudioFrame(m_id, m_id, buf.data(), &len, pinfo, &infoLen);
        // A failed or empty read of one kind moves on to the other; m_run is looked at again after
        // both.
        if (rc != 0 || len <= 0) continue;
        m_player.InputData(type, m_renderId, buf.data(), len, pinfo, infoLen);
        Record(type == kMediaVideo, buf.data(), len, info);
      }
    }
    m_ctrl.UnregisterReader(m_id, m_id);
  }

  void Record(bool video, const BYTE* data, long len, const _FRAME_INFO& info) {
    // Held across both writers, so StopRecording cannot close one file between the two writes of a
    // frame.
    std::lock_guard<std::mutex> g(m_recLock);
    if (!m_recording) return;
    if (video) m_corda.InputVideoData(1, data, len, &info, sizeof info);
    else m_corda.InputAudioData(1, data, len, &info, sizeof info);
    // The MP4 writer takes 1 for video and 0 for audio. The timestamp is cut to a whole number,
    // and audio has no presentation offset, so it passes 0.
    m_mp4.WriteOneFrame(video ? 1 : 0, data, len, int64_t(info.dTimestamp), info.nFlag, video ? info.nPtsOffset : 0);
  }

  CPulvexCtrl& m_ctrl;
  CFlowenCtrl& m_player;
  std::mutex m_recLock;
  _MEDIA_PARAM m_param{};
  CCordaCtrl m_corda;
  CMP4Writer m_mp4;
  // Changed under m_recLock, but atomic so that Recording() can read it without the lock.
  std::atomic<bool> m_recording{false};
  long m_fileId = 0;
  std::string m_aviPath, m_mp4Path;
  QLabel& m_status;
  long m_id = 0;
  long m_renderId = 0;
  std::atomic<bool> m_run{false};
  std::thread m_reader;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser args;
  args.addHelpOption();
  args.addOption({"url", "RTSP url to play (default: the test server's /h264a).", "url"});
  args.addOption({"auto", "Play N seconds, take the snapshots and quit.", "seconds"});
  args.process(app);
  // Installed before the server and the stream start, so their log lines reach stderr too.
  SetLogSink([](int level, const std::string& line) { fprintf(stderr, "[%d] %s\n", level, line.c_str()); });

  // Started only when no url was given. Declared before the session, it is destroyed after it, so
  // the stream ends before its server does.
  CRtspTestServer server;
  std::string url = args.value("url").toStdString();
  if (url.empty()) {
    std::string error;
    if (!server.Start(&error)) {
      fprintf(stderr, "mediademo: cannot start the test RTSP server: %s\n", error.c_str());
      return 1;
    }
    url = server.Url("h264a");
  }

  QWidget window;
  window.setWindowTitle("Kavo media demo");
  auto* layout = new QVBoxLayout(&window);
  auto* render = new QWidget;
  render->setMinimumSize(640, 360);
  layout->addWidget(render, 1);
  auto* status = new QLabel("connecting…");
  layout->addWidget(status);
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  auto* player = new CFlowenCtrl(render);

  CPulvexCtrl ctrl;
  // Declared after the controller it refers to, so it is destroyed first and its Stop still finds
  // the controller alive.
  DemoSession session(ctrl, *player, *status);
  std::string prefix = DataPath("Picture/demo");
  // The render id is read at the moment of the snapshot, since it stays 0 until the stream's
  // parameters arrive.
  auto snap = [&](long format) {
    long rc = player->SnapShot(session.RenderId(), format, prefix.c_str());
    status->setText(rc == 0 ? QString("snapshot written under %1").arg(QString::fromStdString(prefix))
                            : "Capture failure!");
    printf("snapshot format %ld: %s\n", format, rc == 0 ? "written" : "failed");
    return rc;
  };
  for (auto [format, label] :
       {std::pair{kSnapJpg, "JPG"}, std::pair{kSnapBmp, "BMP"}, std::pair{kSnapRawYuv, "Raw YUV"}}) {
    auto* b = new QPushButton(QString("Snapshot %1").arg(label));
    // format is copied because the loop variable is gone by the time of a click; snap is captured
    // by reference and lives until main returns.
    QObject::connect(b, &QPushButton::clicked, [&, format = format] { snap(format); });
    buttons->addWidget(b);
  }
  const std::string recordFolder = DataPath("Video/demo");
  auto* record = new QPushButton("Record AVI + MP4");
  record->setCheckable(true);
  // Reached from the button, the --auto timer and the quit handler. Whichever comes first reports
  // the files; the later ones get empty paths and return.
  auto stopRecording = [&] {
    auto [avi, mp4] = session.StopRecording();
    if (avi.empty() && mp4.empty()) return;
    printf("recorded %s and %s\n", avi.c_str(), mp4.c_str());
    status->setText(QString("recorded %1 and %2").arg(QString::fromStdString(avi), QString::fromStdString(mp4)));
  };
  // Unchecking the button after a failed start fires this handler again with on false, which ends
  // in stopRecording and finds nothing to stop.
  QObject::connect(record, &QPushButton::toggled, [&](bool on) {
    if (!on) return stopRecording();
    if (session.StartRecording(recordFolder)) status->setText("recording into " + QString::fromStdString(recordFolder));
    else record->setChecked(false);
  });
  buttons->addWidget(record);
  // The files are closed first, while the session and its stream still exist.
  QObject::connect(qApp, &QApplication::aboutToQuit, [&] {
    stopRecording();
    session.Stop();
  });
  // The player is a child of render without a layout, so this filter gives it render's full size
  // on each resize. Returning false lets the event go on to render itself.
  struct Fit : QObject {
    QWidget* child;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Resize) child->setGeometry(static_cast<QWidget*>(o)->rect());
      return false;
    }
  } fit;
  fit.child = player;
  render->installEventFilter(&fit);

  window.resize(800, 520);
  window.show();
  session.Start(url);

  int rc = 0;
  if (args.isSet("auto")) {
    // Recording starts as soon as the stream's parameters are known.
    auto* armer = new QTimer(&window);
    // Tried again every 100 ms: StartRecording returns false until the parameters are there, and
    // the first success stops the timer.
    QObject::connect(armer, &QTimer::timeout, [&, armer] {
      if (session.StartRecording(recordFolder)) armer->stop();
    });
    armer->start(100);
    QTimer::singleShot(args.value("auto").toInt() * 1000, [&] {
      // The |= does not short-circuit, so all three formats are tried even when one fails.
      for (long f : {kSnapJpg, kSnapBmp, kSnapRawYuv}) rc |= snap(f) != 0;
      // Asked before stopRecording clears the flag; a run that never recorded sets bit 4.
      rc |= session.Recording() ? 0 : 4;
      stopRecording();
      CFlowenCtrl::Stats s = player->GetStats();
      printf("decoded %llu, painted %llu, dropped %llu\n", (unsigned long long)s.decodedFrames,
             (unsigned long long)s.paintedFrames, (unsigned long long)s.droppedFrames);
      app.quit();
    });
  }
  int loop = app.exec();
  // Does the work again only if something is left to stop. The reader must be joined and the
  // stream deleted before the controller closes.
  session.Stop();
  ctrl.Close();
  // Any failed snapshot or missing recording turns into exit code 2; 1 is used when the test
  // server cannot start.
  return rc ? 2 : loop;
}
