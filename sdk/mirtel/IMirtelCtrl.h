#pragma once
// The device-control component: one control connection per registered
// device, carrying the program's device commands, PTZ texts, talk, replay and
// file transfers, and bringing back status, replies, alarms and media.
//
// The process keeps one instance (g_pMirtelCtrl); every device record holds a
// copy of the pointer. All methods may be called from any thread and never
// block on the network. Texts are GBK; a null text counts as empty.
//
// Events go to the advised sink on the component's own network thread, in
// order per device. A sink must not block on the user-interface thread: it
// copies what it needs and posts a message. After DeleteDevice(id) returns no
// event with that id is delivered any more; after Close() returns no event
// at all.
//
// The numbers in brackets are the dispatch ids the callers were written
// against; they are documentation only.

// Status types of StatusNotify.
enum MirtelStatus : long {
  MIRTEL_STATUS_CONNECT_FAILED = 2,  // the first connect (or a retry before any login) failed
  MIRTEL_STATUS_CONNECTION_LOST = 3,
  MIRTEL_STATUS_LOGIN_OK = 4,     // on every successful (re)login
  MIRTEL_STATUS_LOGIN_ERROR = 5,  // credentials refused or a fatal device error
  MIRTEL_STATUS_TALK_OK = 6,      // EVENT_STARTAUDIOOK
  MIRTEL_STATUS_TALK_FAILED = 7,  // EVENT_STARTAUDIOFAILED
  MIRTEL_STATUS_TALK_ENDED = 8,
  MIRTEL_STATUS_NO_EFFECT = 9,
  MIRTEL_STATUS_UPLOAD_FAILED = 15,
  MIRTEL_STATUS_DOWNLOAD_DONE = 16,
  MIRTEL_STATUS_DOWNLOAD_FAILED = 17,
  MIRTEL_STATUS_CHANNEL_COUNT = 26,      // text: the recorder's channel count, decimal
  MIRTEL_STATUS_CHANNEL_STATES = 27,     // text: '0'/'1' per channel, channel 1 first
  MIRTEL_STATUS_DOWNLOAD_PROGRESS = 30,  // text: <RESPONSE_PARAM start="n" filesize="m" />
};

// Media types of MediaParamRecv / MediaDataRecv.
enum MirtelMedia : long {
  MIRTEL_MEDIA_FILE_REPLAY = 1,
  MIRTEL_MEDIA_TALK = 3,
  MIRTEL_MEDIA_NVR_REPLAY = 4,
};

// Results of the methods. Calls answer 0 when accepted.
enum MirtelResult : long {
  MIRTEL_OK = 0,
  MIRTEL_E_UNKNOWN_ID = -1,
  MIRTEL_E_OFFLINE = -2,
  MIRTEL_E_BUSY = -3,
  MIRTEL_E_BAD_ARGUMENT = -4,
  MIRTEL_E_REPLAYING = -5,    // DownloadByTime while a playback runs
  MIRTEL_E_DOWNLOADING = -6,  // NvrReplayStart while a download runs
  MIRTEL_E_FILE = -7,         // the local file cannot be read or written
  MIRTEL_E_CLOSED = -8,
  MIRTEL_E_NO_VOICE = -9,  // StartBroadcast: the broadcast is on, but no microphone opened in its format
};

// Progress values of GetUploadProgress / GetDownloadProgress besides 0..100.
constexpr long MIRTEL_PROGRESS_FAILED = -1;
constexpr long MIRTEL_PROGRESS_NONE = -2;

// A reply word packs the device's result in its top 8 bits (0 success) and
// the command code in its low 24 bits.
constexpr long MirtelCodeWord(long result, long code) {
  return static_cast<long>(((static_cast<unsigned long>(result) & 0xFF) << 24) |
                           (static_cast<unsigned long>(code) & 0xFFFFFF));
}
constexpr long MirtelWordResult(long word) { return (static_cast<unsigned long>(word) >> 24) & 0xFF; }
constexpr long MirtelWordCode(long word) { return static_cast<unsigned long>(word) & 0xFFFFFF; }

// The event interface (dispatch ids 1 to 8). The component ignores results.
class _IMirtelCtrlEvents {
 public:
  virtual ~_IMirtelCtrlEvents() = default;
  virtual long StatusNotify(long id, long type, const char* text) = 0;              // [1]
  virtual long PTZResponse(long id, long codeWord, const char* text) = 0;           // [2]
  virtual long AUXResponse(long id, long codeWord, const char* text) = 0;           // [3]
  virtual long AlarmInfoRecv(long id, const unsigned char* data, long length) = 0;  // [4]
  // frameInfo is the 16-byte _FRAME_INFO of the data.
  virtual long MediaDataRecv(long id, const unsigned char* data, long length, const unsigned char* frameInfo,
                             long type) = 0;                              // [5]
  virtual long MediaParamRecv(long id, const char* text, long type) = 0;  // [6]
  virtual long ReplayStatusNotify(long id, long status, long value) = 0;  // [7]
  virtual long DownloadProgress(long id, long value) = 0;                 // [8]
};

// A sink that hears only the status events (a login's result) and lets
// every other event pass.
class MirtelStatusSink : public _IMirtelCtrlEvents {
 public:
  long PTZResponse(long, long, const char*) override { return 0; }
  long AUXResponse(long, long, const char*) override { return 0; }
  long AlarmInfoRecv(long, const unsigned char*, long) override { return 0; }
  long MediaDataRecv(long, const unsigned char*, long, const unsigned char*, long) override { return 0; }
  long MediaParamRecv(long, const char*, long) override { return 0; }
  long ReplayStatusNotify(long, long, long) override { return 0; }
  long DownloadProgress(long, long) override { return 0; }
};

class IMirtelCtrl {
 public:
  virtual ~IMirtelCtrl() = default;

  // One sink at a time; Advise(nullptr) or Unadvise detaches it. Unadvise
  // returns after any event being delivered to the sink has finished.
  virtual void Advise(_IMirtelCtrlEvents* sink) = 0;
  virtual void Unadvise() = 0;

  // Registration. The id is positive, unique for the run and never reused;
  // the login runs in the background and is reported by status events. The
  // component reconnects by itself until DeleteDevice or Close.
  virtual long AddDevice(const char* address, long port, const char* user, const char* password) = 0;  // [1]
  // As AddDevice; the address may be a serial number that a registry resolves.
  virtual long AddDeviceNat(const char* address, unsigned short port, const char* user,
                            const char* password) = 0;  // [12]
  virtual long DeleteDevice(long id) = 0;               // [2]
  virtual long Close() = 0;                             // [18]

  // Commands. The reply comes later as an AUXResponse / PTZResponse event.
  virtual long SendSystemMsg(long id, const char* msgType, long code, long flag, const char* body) = 0;  // [10]
  long WriteAUXStringEx(long id, const char* msgType, long code, long flag, const char* body) {
    return SendSystemMsg(id, msgType, code, flag, body);  // the same operation under its other name
  }
  virtual long SendPtzCmd(long id, const char* command) = 0;  // [3]
  // The component reads the device clock every `interval` seconds and sets it
  // when it differs by more than `maxDiff` seconds.
  virtual long SetTimeSync(long id, long enable, long maxDiff, long interval) = 0;  // [31]
  virtual long RequestIFrame(long id, long stream) = 0;                             // [24]

  // Talk: status 6 or 7, then MediaParamRecv type 3 and MediaDataRecv type 3.
  virtual long SetTalk(long id, long on) = 0;
  // Audio broadcast to the devices added after StartBroadcast, which opens
  // the operator's microphone in the codec (0 G.711, 1 AAC-LC), rate and
  // channels the devices are told. MIRTEL_E_NO_VOICE when it cannot: the
  // devices are told all the same, and hear nothing.
  virtual long StartBroadcast(long codec, long sampleRate, long bitsPerSample, long channels) = 0;
  virtual long AddBroadcastDevice(long id) = 0;
  virtual long StopBroadcast() = 0;  // [27]

  // Playback of recordings kept on the device.
  virtual long QueryReplayReady(long id) = 0;                                     // [23]
  virtual long QueryPlayerMode(long id) = 0;                                      // [22]
  virtual long ReplayFile(long id, const char* remotePath) = 0;                   // [20]
  virtual long ReplayControl(long id, long code, long value) = 0;                 // [21]
  virtual long NvrReplayStart(long id, long channel, const char* startTime) = 0;  // [29]
  virtual long NvrReplayControl(long id, long channel, long code, long value,
                                const char* time) = 0;  // [30]

  // File transfers. Local paths are GBK; one transfer per device at a time.
  virtual long UploadFile(long id, long kind, const char* localPath) = 0;                            // [6]
  virtual long DownloadFile(long id, long kind, const char* remotePath, const char* localPath) = 0;  // [7]
  virtual long GetDownloadProgress(long id) = 0;                                                     // [14]
  virtual long GetUploadProgress(long id) = 0;                                                       // [15]
  virtual long StopDownload(long id) = 0;
  virtual long DownloadByTime(long id, long channel, const char* start, const char* end, const char* localPath) = 0;
  virtual long StopDownloadByTime(long id, long channel) = 0;
};
