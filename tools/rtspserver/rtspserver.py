#!/usr/bin/python3
"""Test RTSP server: live test patterns in H.264 and H.265, with and without
PCMU audio, over TCP and UDP, with Digest, Basic or no authentication.

Listens on 127.0.0.1 (or another loopback address given with --address, so
that several servers look like cameras at their own addresses) and never
beyond loopback. With --port 0 (the default) it picks a free port;
once it accepts connections it prints "READY <port>" on standard output.

Mount points (WxH and frame rate from --size/--fps):
  /h264  /h264a  /h265  /h265a    test pattern; "a": with PCMU audio
  /red                            solid red H.264 (pixel checks)
  /auth/h264  /auth/h264a         as /h264, Digest authentication required
  /hd                             1920x1080 at 25 fps H.264 (benchmarks)
  /cif                            352x288 at 25 fps H.264 (benchmarks)
  /mpeg4  /mpeg4cif               a camera's main and sub stream as the
                                  program's urls name them: H.264 at WxH,
                                  and at half of it, with PCMU audio
  /stream1  /stream2              the same two as the simulated ONVIF
                                  camera's profiles name them
  /bframes                        H.264 main profile with two B-frames
                                  between references (x264 bframes=2):
                                  decode order differs from display order
  /h264aac                        H.264 with AAC-LC audio (16 kHz mono,
                                  RTP MPEG4-GENERIC, the config in the SDP)
  /sdponly                        H.264 whose parameter sets (SPS/PPS) are
                                  only in the SDP, never in the stream
  /sdplong                        as /sdponly, with custom quantiser matrices
                                  that make the parameter sets over 256 bytes
  /udponly                        H.264 over RTP/UDP only: a SETUP asking
                                  for RTP over TCP gets 461 Unsupported
                                  transport
  /basic/h264  /basic/h264a       as /h264, Basic authentication required
                                  (the challenge offers Basic only)

--only serves only the mounts it names (comma-separated, "mpeg4": a camera
with one stream). --refuse-tcp CODE answers every SETUP that asks for RTP
over TCP with that status (400: a server that takes UDP only and says so
badly); --refuse-setup CODE answers every SETUP with it. --camera-auth makes
/mpeg4 and /mpeg4cif ask for Digest authentication; --camera-bframes gives
them two B-frames between references; --camera-key-seconds N puts N seconds
between their key frames (one each second by default); --camera-slow makes
them send half their pictures a second, each stamped one frame interval
after the last (a camera under load whose clock falls behind).

--pattern picks the test pattern of /mpeg4 and /mpeg4cif (default smpte),
so several servers look like different cameras. --shared-cameras gives all
clients of a camera mount one encoder (benchmarks with many windows).

Run it with Debian's own python3 (/usr/bin/python3): that is the one the
GStreamer bindings (python3-gi) belong to.
"""
import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def long_matrices():
    """x264 options with irregular quantiser matrices: the SPS carries every
    list in full, about 360 bytes of parameter sets."""
    def values(seed, count):
        return ",".join(str(6 + (seed * 97 + i * 61) % 245) for i in range(count))
    lists = (("cqm4iy", 16), ("cqm4ic", 16), ("cqm4py", 16), ("cqm4pc", 16), ("cqm8i", 64), ("cqm8p", 64))
    return "8x8dct=1:" + ":".join(f"{name}={values(k + 1, n)}" for k, (name, n) in enumerate(lists))


def video_branch(codec, width, height, fps, pattern, key_interval=0, slow=False):
    key_interval = key_interval or fps
    src = (f"videotestsrc is-live=true pattern={pattern} ! "
           f"video/x-raw,width={width},height={height},framerate={fps}/1 ! ")
    if slow:
        # A camera under load: each picture takes two frame intervals to
        # make, and is stamped one interval after the last all the same.
        src += f"identity sleep-time={2 * 1000000 // fps} ! "
    if codec == "h265":
        enc = (f"x265enc tune=zerolatency speed-preset=ultrafast key-int-max={key_interval} ! "
               "video/x-h265,profile=main ! rtph265pay name=pay0 pt=96 config-interval=1")
    elif codec == "h264-bframes":
        # No zerolatency tune: it would turn the B-frames off again. One
        # encoder thread instead: frame threads hold back a frame each, and
        # 64 clients at once then wait seconds for the first picture.
        enc = (f"x264enc speed-preset=ultrafast key-int-max={key_interval} bframes=2 b-adapt=false threads=1 ! "
               "video/x-h264,profile=main ! rtph264pay name=pay0 pt=96 config-interval=1")
    elif codec == "h264-sdponly":
        # x264 writes no headers into the stream and the payloader repeats
        # none: the SDP's sprop-parameter-sets are the only copy.
        enc = (f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={key_interval} bframes=0 "
               "option-string=repeat-headers=0 ! "
               "video/x-h264,profile=baseline,stream-format=avc,alignment=au ! "
               "rtph264pay name=pay0 pt=96 config-interval=0")
    elif codec == "h264-sdplong":
        enc = (f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={key_interval} bframes=0 "
               f"option-string=\"repeat-headers=0:{long_matrices()}\" ! "
               "video/x-h264,profile=high,stream-format=avc,alignment=au ! "
               "rtph264pay name=pay0 pt=96 config-interval=0")
    else:
        enc = (f"x264enc tune=zerolatency speed-preset=ultrafast key-int-max={key_interval} bframes=0 ! "
               "video/x-h264,profile=baseline ! rtph264pay name=pay0 pt=96 config-interval=1")
    return src + enc


AUDIO = ("audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=8000,channels=1 ! "
         "mulawenc ! rtppcmupay name=pay1 pt=0")


# AAC-LC as cameras send it: raw frames over RTP (MPEG4-GENERIC), the
# AudioSpecificConfig only in the SDP's config parameter.
AAC_AUDIO = ("audiotestsrc is-live=true wave=sine freq=440 ! audioconvert ! audioresample ! "
             "audio/x-raw,rate=16000,channels=1 ! avenc_aac bitrate=32000 ! aacparse ! "
             "rtpmp4gpay name=pay1 pt=97")


def make_factory(launch, perms, shared=False, udp_only=False):
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch("( " + launch + " )")
    # The test mounts give every client its own pipeline; the benchmark
    # mounts share one encoder among all clients.
    factory.set_shared(shared)
    factory.set_permissions(perms)
    # A camera cannot seek, but a live test source says it can: every PLAY
    # with a Range (FFmpeg always sends npt=0.000-) then made a flushing
    # seek of the pipeline. On a shared media that flush races the next
    # client's PLAY, whose rate lookup finds a stream without a segment, and
    # the server aborts on an assertion. A media that publishes its clock
    # and offset (RFC 7273) is never seeked: a Range is answered, not obeyed.
    factory.set_publish_clock_mode(GstRtspServer.RTSPPublishClockMode.CLOCK_AND_OFFSET)
    if udp_only:
        factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP)
    return factory


BASIC_PREFIX = "/basic/"
REALM = "Kavo test camera"


def header_values(message, field):
    values = []
    while True:
        res, value = message.get_header(field, len(values))
        if res != GstRtsp.RTSPResult.OK:
            return values
        values.append(value)


class MountAuth(GstRtspServer.RTSPAuth):
    """Digest on the protected mounts, Basic on those under /basic/: each
    mount challenges with its own scheme and takes no other, as a camera
    that knows only one of them does."""

    def __init__(self):
        super().__init__()
        self.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        self.set_realm(REALM)
        # The Basic challenge comes from the library's own writer, run on an
        # object that offers Basic only (the response is the library's, not
        # a copy Python could add to).
        self.basic_challenge = GstRtspServer.RTSPAuth()
        self.basic_challenge.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        self.basic_challenge.set_realm(REALM)

    @staticmethod
    def wants_basic(ctx):
        return ctx.uri is not None and (ctx.uri.abspath or "").startswith(BASIC_PREFIX)

    def do_authenticate(self, ctx):
        if ctx.request is not None:
            given = header_values(ctx.request, GstRtsp.RTSPHeaderField.AUTHORIZATION)
            if given:
                scheme = given[0].split(" ", 1)[0].lower()
                if (scheme == "basic") != self.wants_basic(ctx):
                    return False
        return GstRtspServer.RTSPAuth.do_authenticate(self, ctx)

    def do_generate_authenticate_header(self, ctx):
        writer = self.basic_challenge if self.wants_basic(ctx) else self
        GstRtspServer.RTSPAuth.do_generate_authenticate_header(writer, ctx)


def role_permissions(role):
    perms = GstRtspServer.RTSPPermissions()
    allow_role(perms, role)
    return perms


def allow_role(perms, role):
    perms.add_permission_for_role(role, "media.factory.access", True)
    perms.add_permission_for_role(role, "media.factory.construct", True)


def make_token(role):
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", role)
    return token


def refuse_setups(server, tcp_code, any_code):
    """Answers SETUP requests with an error status before the server looks
    at them: those asking for RTP over TCP (interleaved) with tcp_code, all
    of them with any_code."""
    def on_setup(client, ctx):
        transports = header_values(ctx.request, GstRtsp.RTSPHeaderField.TRANSPORT)
        if any_code:
            return GstRtsp.RTSPStatusCode(any_code)
        if tcp_code and any("TCP" in t.upper() for t in transports):
            return GstRtsp.RTSPStatusCode(tcp_code)
        return GstRtsp.RTSPStatusCode.OK

    def on_client(srv, client):
        client.connect("pre-setup-request", on_setup)

    server.connect("client-connected", on_client)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--size", default="320x240")
    ap.add_argument("--fps", type=int, default=25)
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--pattern", default="smpte")
    ap.add_argument("--address", default="127.0.0.1")
    ap.add_argument("--shared-cameras", action="store_true")
    ap.add_argument("--only", default="")
    ap.add_argument("--refuse-tcp", type=int, default=0)
    ap.add_argument("--refuse-setup", type=int, default=0)
    ap.add_argument("--camera-auth", action="store_true")
    ap.add_argument("--camera-bframes", action="store_true")
    ap.add_argument("--camera-key-seconds", type=int, default=1)
    ap.add_argument("--camera-slow", action="store_true")
    args = ap.parse_args()
    width, height = (int(v) for v in args.size.split("x"))

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    if not args.address.startswith("127."):
        print("FAILED: loopback addresses only", flush=True)
        return 1
    server.set_address(args.address)
    server.set_service(str(args.port))

    auth = MountAuth()
    auth.add_digest(args.user, args.password, make_token("user"))
    auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), make_token("user"))
    auth.set_default_token(make_token("anonymous"))
    server.set_auth(auth)

    open_perms = role_permissions("anonymous")
    allow_role(open_perms, "user")
    # Anonymous clients may see the protected mounts but not build them: the
    # server then answers 401 with a Digest challenge instead of 404.
    user_perms = role_permissions("user")
    user_perms.add_permission_for_role("anonymous", "media.factory.access", True)
    user_perms.add_permission_for_role("anonymous", "media.factory.construct", False)

    mounts = server.get_mount_points()
    if args.only:
        only = {"/" + name.strip("/") for name in args.only.split(",")}
        add_factory = mounts.add_factory
        mounts.add_factory = lambda path, factory: add_factory(path, factory) if path in only else None
    if args.refuse_tcp or args.refuse_setup:
        refuse_setups(server, args.refuse_tcp, args.refuse_setup)
    fps = args.fps
    for codec in ("h264", "h265"):
        video = video_branch(codec, width, height, fps, "smpte")
        mounts.add_factory(f"/{codec}", make_factory(video, open_perms))
        mounts.add_factory(f"/{codec}a", make_factory(video + " " + AUDIO, open_perms))
    mounts.add_factory("/red", make_factory(video_branch("h264", width, height, fps, "red"), open_perms))
    h264 = video_branch("h264", width, height, fps, "smpte")
    mounts.add_factory("/h264aac", make_factory(h264 + " " + AAC_AUDIO, open_perms))
    mounts.add_factory("/auth/h264", make_factory(h264, user_perms))
    mounts.add_factory("/auth/h264a", make_factory(h264 + " " + AUDIO, user_perms))
    mounts.add_factory("/basic/h264", make_factory(h264, user_perms))
    mounts.add_factory("/basic/h264a", make_factory(h264 + " " + AUDIO, user_perms))
    mounts.add_factory("/bframes", make_factory(video_branch("h264-bframes", width, height, fps, "smpte"), open_perms))
    mounts.add_factory("/sdponly", make_factory(video_branch("h264-sdponly", width, height, fps, "smpte"), open_perms))
    mounts.add_factory("/sdplong", make_factory(video_branch("h264-sdplong", width, height, fps, "smpte"), open_perms))
    mounts.add_factory("/udponly", make_factory(h264, open_perms, udp_only=True))
    mounts.add_factory("/hd", make_factory(video_branch("h264", 1920, 1080, 25, "smpte"), open_perms, True))
    mounts.add_factory("/cif", make_factory(video_branch("h264", 352, 288, 25, "smpte"), open_perms, True))
    camera_codec = "h264-bframes" if args.camera_bframes else "h264"
    key = fps * args.camera_key_seconds
    slow = args.camera_slow
    camera_main = video_branch(camera_codec, width, height, fps, args.pattern, key, slow)
    camera_sub = video_branch(camera_codec, max(width // 2, 16), max(height // 2, 16), fps, args.pattern, key, slow)
    shared = args.shared_cameras
    camera_perms = user_perms if args.camera_auth else open_perms
    mounts.add_factory("/mpeg4", make_factory(camera_main + " " + AUDIO, camera_perms, shared))
    mounts.add_factory("/mpeg4cif", make_factory(camera_sub + " " + AUDIO, camera_perms, shared))
    mounts.add_factory("/stream1", make_factory(camera_main + " " + AUDIO, open_perms))
    mounts.add_factory("/stream2", make_factory(camera_sub + " " + AUDIO, open_perms))

    if server.attach(None) == 0:
        print("FAILED to listen", flush=True)
        return 1
    loop = GLib.MainLoop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    print(f"READY {server.get_bound_port()}", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
