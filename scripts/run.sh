#!/usr/bin/env bash
# Sets up, builds and starts Kavo.
#
# With KAVO_HOME unset Kavo starts on a demo data folder ($build/demo): when
# that folder lists no device, it gets four demo cameras on loopback (each a
# test RTSP server with its own test pattern at 127.0.0.2..5; the first three
# with a simulated device control beside it, the fourth a plain RTSP camera
# with none), a simulated recorder of the family HaldenConfig configures at
# 127.0.0.6 (tools/devsim/demo-recorder.ini), a login that opens by itself
# and four video windows that open at the start. The servers run while Kavo
# runs and end with it. KAVO_HOME=<folder> starts Kavo on that folder as it is.
#
# KAVO_LANGUAGE=English (or "Simplified Chinese", "Traditional Chinese";
# Russian and Turkish need their Tolka language file) sets the interface language in the settings store of the
# data folder Kavo starts on; it stays chosen for later starts.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/install-deps.sh"
build="${KAVO_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
export KAVO_NET_SCOPE="${KAVO_NET_SCOPE:-loopback}"
export QT_ENABLE_HIGHDPI_SCALING=0
if [ ! -x "$build/bin/kavo" ]; then
  # Until the main window is built, the diagnostic tool is what there is to run.
  exec "$build/bin/kavoctl" "$@"
fi

# The language is the value Language under the program's machine key, kept
# in the data folder's Registry.ini.
set_language() {
  [ -n "${KAVO_LANGUAGE:-}" ] || return 0
  case "$KAVO_LANGUAGE" in
    English | "Simplified Chinese" | "Traditional Chinese" | Russian | Turkish) ;;
    *) echo "KAVO_LANGUAGE: one of English, Simplified Chinese, Traditional Chinese, Russian, Turkish" >&2
       exit 2 ;;
  esac
  mkdir -p "$KAVO_HOME"
  "$build/bin/kavoctl" reg set 'Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavo' Language "$KAVO_LANGUAGE"
}

if [ -n "${KAVO_HOME:-}" ]; then
  set_language
  exec "$build/bin/kavo" "$@"
fi

home="$build/demo"
export KAVO_HOME="$home"
set_language
config="$home/Config"
patterns=(smpte ball snow pinwheel)
names=("Demo Gate" "Demo Hall" "Demo Yard" "Demo Lobby")
rtsp_port=8554
control_port=8091
# The fourth camera is a plain RTSP camera: no device-control port (0).
control_ports=("$control_port" "$control_port" "$control_port" 0)
user=admin
password=demo1234
demo_login_password=kavodemo  # the demo's administrator login

# A first start writes the demo's files; a folder with devices is kept.
if ! grep -q "<Dev>" "$config/DevInfo.xml" 2>/dev/null; then
  echo "Preparing the demo data folder $home"
  mkdir -p "$home"
  "$build/bin/kavoctl" config init --home "$home" > /dev/null
  # The demo's administrator has a password of its own (not the initial one,
  # which a first login must change), saved for the automatic login.
  initial="$(sed -n 's:.*<Password>\([0-9A-F]\{32\}\)</Password>.*:\1:p' "$config/UserInfo.xml" | head -n 1)"
  digest="$("$build/bin/kavoctl" md5 "$demo_login_password")"
  sed -i "s:<Password>$initial</Password>:<Password>$digest</Password>:" "$config/UserInfo.xml"
  login="<LoginList><Login><UserName>admin</UserName><Password>$digest</Password><SvrIp></SvrIp><SvrPort></SvrPort>"
  login+="<LoginSvrFlg>0</LoginSvrFlg><SaveFlg>1</SaveFlg><LastUsingFlg>1</LastUsingFlg><FullDisp>0</FullDisp>"
  login+="<SavePath></SavePath></Login></LoginList>"
  sed -i -e "s:<LoginList />:$login:" -e "s:<AutoLogin>0</AutoLogin>:<AutoLogin>1</AutoLogin>:" \
         -e "s:<ExitConfirm>1</ExitConfirm>:<ExitConfirm>0</ExitConfirm>:" "$config/UserInfo.xml"
  devs="" windows=""
  for i in 0 1 2 3; do
    devs+="<Dev><DevType>1</DevType><DevId>demo-cam-$((i + 1))</DevId><DevName>${names[$i]}</DevName>"
    devs+="<GroupName>Default</GroupName><LoginName>$user</LoginName><LoginPsw>$password</LoginPsw>"
    devs+="<IPAddr>127.0.0.$((i + 2))</IPAddr><VisitMod>0</VisitMod><VideoPort>$rtsp_port</VideoPort>"
    devs+="<PtzPort>${control_ports[$i]}</PtzPort><Resolution></Resolution><DefRes></DefRes><Online>0</Online></Dev>"
    windows+="<SurStauts UserName=\"admin\" DevId=\"demo-cam-$((i + 1))\" DevName=\"${names[$i]}\" "
    windows+="WndNo=\"$i\" MonitorNum=\"0\" DispMode=\"4\" />"
  done
  devs+="$(cat "$top/tools/devsim/demo-recorder.xml")"
  sed -i "s:<DevList />:<DevList>$devs</DevList>:" "$config/DevInfo.xml"
  sed -i "s:<DispStatus UserName=\"admin\" DispMode=\"4\" />:$windows:" "$config/Recover.xml"
fi
# A demo folder whose strategies were never edited records the demo cameras'
# sub streams all day into $home/Records, 10-minute AVI files, the oldest
# days deleted when the disk runs low.
records="$home/Records"
if grep -q "<RecInfo />" "$config/RecInfo.xml" 2>/dev/null && grep -q "demo-cam-1" "$config/DevInfo.xml"; then
  mkdir -p "$records"
  members=""
  for i in 0 1 2 3; do members+="<DevName DevId=\"demo-cam-$((i + 1))\">${names[$i]}</DevName>"; done
  scheme="<RecInfo><RecScheme><SchemeName>Demo all day</SchemeName><StoragePath1>$records</StoragePath1>"
  scheme+="<StoragePath2></StoragePath2><StoragePath3></StoragePath3><SaveDate>0</SaveDate>"
  scheme+="<StorageScheme>1</StorageScheme><StartType>0</StartType><OnOff>1</OnOff><PreRecTime>0</PreRecTime>"
  scheme+="<RecFileTime>600</RecFileTime><DetRecTime>30</DetRecTime><RecAudio>0</RecAudio>"
  scheme+="<RecStreamType>0</RecStreamType><ReccordType>0</ReccordType><Dev>$members</Dev><RecTimeList>"
  scheme+="<RecTime><TimeDuration>1</TimeDuration><DayOfWeek>8</DayOfWeek><StartTime>00:00:00</StartTime>"
  scheme+="<EndTime>23:59:59</EndTime></RecTime></RecTimeList></RecScheme></RecInfo>"
  sep=$'\001'  # the slots' times hold ':'
  sed -i "s${sep}<RecInfo />${sep}${scheme}${sep}" "$config/RecInfo.xml"
fi
# The program's pictures and alarm sounds live beside its data.
[ -e "$home/Images" ] || ln -s "$build/bin/Images" "$home/Images"
for n in 1 2 3 4 5; do
  [ -e "$home/Alarm$n.wav" ] || ln -s "$build/bin/Alarm$n.wav" "$home/Alarm$n.wav"
done

pids=()
stop_demo() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
}
trap stop_demo EXIT
trap 'exit 130' INT TERM HUP

# The simulated device controls, one camera per address but the plain RTSP
# one; they answer the LAN search on the port the program searches, and
# serve live streams of their own (the maker's protocol) on a port they
# pick and report, so a camera added from the search plays.
sim="$home/devsim.ini"
{
  echo "[search]"
  echo "port = 9610"
  for i in 0 1 2; do
    printf '[device demo-cam-%d]\nkind = ipc\naddress = 127.0.0.%d\nport = %d\nuser = %s\npassword = %s\n' \
      $((i + 1)) $((i + 2)) "$control_port" "$user" "$password"
    printf 'live = 1\nvideo_port = 0\n'
  done
  # The recorder answers device control and HaldenConfig's recorder SDK on
  # the port its device record holds, as a real one does.
  cat "$top/tools/devsim/demo-recorder.ini"
} > "$sim"
# Its commands come through a named pipe, e.g. from another terminal:
#   echo "alarm demo-cam-1 motion" > build/demo/devsim.cmd
# (this script keeps the pipe open, so each echo is one more command).
commands="$home/devsim.cmd"
[ -p "$commands" ] || { rm -f "$commands"; mkfifo -m 0600 "$commands"; }
exec 3<> "$commands"
"$build/bin/devsim" --config "$sim" --keys "$home/devsim-keys" < "$commands" > "$home/devsim.log" 2>&1 &
pids+=($!)

# The cameras' streams: /mpeg4 and /mpeg4cif at each address.
for i in 0 1 2 3; do
  /usr/bin/python3 "$top/tools/rtspserver/rtspserver.py" --address "127.0.0.$((i + 2))" --port "$rtsp_port" \
    --size 640x480 --pattern "${patterns[$i]}" > "$home/rtspserver-$i.log" 2>&1 &
  pids+=($!)
done
for i in 0 1 2 3; do
  for _ in $(seq 100); do
    grep -q READY "$home/rtspserver-$i.log" 2> /dev/null && break
    grep -q FAILED "$home/rtspserver-$i.log" 2> /dev/null && { cat "$home/rtspserver-$i.log"; exit 1; }
    sleep 0.1
  done
done
# An ONVIF camera that is not in the device list, for the device page's
# ONVIF search to find or to add by its address: 127.0.0.10, user admin,
# password demo1234, its pictures from the first demo camera's server. It
# answers discovery probes at its own address, as a camera does, and at
# 127.0.0.1, which the loopback-scoped search probes in place of the group.
"$build/bin/onvifsim" --host 127.0.0.10 --port 8080 --wsd-group 127.0.0.1 --wsd-port 3702 --user "$user" \
  --password "$password" --rtsp "rtsp://127.0.0.2:$rtsp_port" < /dev/null > "$home/onvifsim.log" 2>&1 &
pids+=($!)
echo "Demo cameras at rtsp://127.0.0.2..5:$rtsp_port/mpeg4, a recorder at 127.0.0.6," \
  "an ONVIF camera to find at 127.0.0.10;" \
  "Kavo starts logged in on $home"
"$build/bin/kavo" autologin &
kavo=$!
pids+=("$kavo")
wait "$kavo"
