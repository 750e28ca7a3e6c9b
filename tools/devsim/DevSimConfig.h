#pragma once
// devsim's configuration: an INI-style text. Sections "[search]",
// "[registry]" and one "[device NAME]" per simulated device; "key = value"
// lines; '#' or ';' start a comment.
//
//   [search]             LAN search responder: on loopback's broadcast
//   port = 9610          address while every device is on loopback, on
//                        every address once one is not; 0 picks a free port
//
//   [registry]           serial registry for AddDeviceNat (off unless given)
//   port = 8090
//
//   [device cam1]
//   kind = ipc           ipc | nvr | dvs | decoder
//   address = 127.0.0.2  any IPv4 address of the host (loopback by default)
//   port = 8091          control port; 0 picks a free port
//   user = admin         password defaults to the factory login setting
//   password = 480297
//   model, serial, mac, netmask, gateway, dns1, dns2, version,
//   video_port, web_port, cfg_port, dhcp
//   channels = 8         NVR channel count; channel_states = 10101010
//   alarm_every = 0      seconds between scripted motion alarms (0: none)
//   talk = 1             accept talk requests
//   clock_offset = 0     seconds the device clock is off
//   records = 45         recordings listed by the file search
//   reboot_ms = 2000     how long a reboot keeps the device away
//   replay_frames = 250  length of a playback in frames (25 a second)
//   player_mode = 1      what QueryPlayerMode reports
//   record_folder = DIR  recorder: serve the AVI/MP4 files of DIR as the
//                        device's storage (list, download, playback)
//   download_rate = 0    bytes a second downloads are sent at (0: at once)
//   live = 0             1: live streams on video_port (0 picks a free port)
//   live_codec = H264    H264 | H265
//   impostor = 0         1: takes any login and cannot prove the password
//                        (a peer that took the device's address)
//   flood_pings = 0      1: once logged in, sends pings as fast as the client
//                        reads them (a device that floods its control link)
//   flood_states = 0     1 (an nvr): once logged in, sends its channel states
//                        (status 27), each time another, as fast as the
//                        client reads them
//   stream_fault = 0     1: a live stream sends bytes that are no frame right
//                        after its parameter block (a faulty device)
//   recorder = 0         1 (an nvr): answers the recorder SDK as well on its
//                        control port, as a recorder of the family that
//                        HaldenConfig configures does; the handshake's
//                        protocol name tells the two apart
//   answer_video_port =  what the search answer claims as the video or
//   answer_control_port  control port in place of the real one, any number
//                        (a device, or a forger, that lies in its answer)
//   recorder_faults =    what that recorder does wrong: nvrsim's control
//                        lines (tools/nvrsim/NvrControl.h) separated by
//                        commas, "drop 3501, refuse 3503"
//   recorder_password =  the recorder SDK's password where it is not the
//                        device control's (a recorder whose configuration
//                        account was changed); the device's by default
//   recorder_impostor = 0  1: the recorder SDK takes any login and cannot
//                        prove the password (device control stays honest)
//   recorder_hang_login = 0  1: the recorder takes the recorder SDK's login
//                        and never answers it (its device control still
//                        answers: a recorder whose configuration service hangs)
#include <optional>
#include <string>
#include <vector>

struct SimDeviceConfig {
  std::string name;
  std::string kind = "ipc";
  std::string address = "127.0.0.2";
  int port = 8091;
  std::string user;
  std::string password;
  std::string model;
  std::string serial;
  std::string mac;
  std::string netmask = "255.0.0.0";
  std::string gateway = "127.0.0.1";
  std::string dns1 = "127.0.0.1";
  std::string dns2 = "127.0.0.1";
  std::string version = "V4.2.1";
  int videoPort = 554;
  int webPort = 80;
  int cfgPort = 0;
  int dhcp = 0;
  int channels = 0;
  std::string channelStates;
  int alarmEvery = 0;
  bool talk = true;
  long clockOffset = 0;
  int records = 45;
  int rebootMs = 2000;
  int playerMode = 1;
  int replayFrames = 250;  // frames of one playback, 25 a second
  bool impostor = false;
  std::string recordFolder;
  int downloadRate = 0;  // bytes a second a download is sent at; 0 unpaced
  bool live = false;
  std::string liveCodec = "H264";
  bool streamFault = false;
  bool floodPings = false;
  bool floodStates = false;
  bool recorder = false;
  std::string recorderFaults;
  std::string recorderPassword;
  bool recorderImpostor = false;
  std::optional<long> answerVideoPort, answerControlPort;
  bool recorderHangLogin = false;

  bool IsNvr() const { return kind == "nvr"; }
};

struct DevSimConfig {
  std::string keyFolder;  // devices keep their TLS keys here; empty: one fresh key for the run
  int searchPort = 9610;
  int registryPort = -1;  // -1: no registry
  std::vector<SimDeviceConfig> devices;
};

// False with a message naming the line when the text is not a valid configuration.
bool ParseDevSimConfig(const std::string& text, DevSimConfig& out, std::string* error);
