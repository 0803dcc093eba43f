#!/usr/bin/python3
"""An independent RTSP server for the ONVIF client's live video tests:
GStreamer's RTSP server with HTTP digest login, serving videotestsrc in one
solid colour as H.264 (/h264, blue) and H.265 (/h265, green), and H.264
with RTP over UDP only (/h264udp, blue); and moving 1080p25 H.264 for the
decode benchmark (/h264hd).

usage: rtsp_server.py ADDRESS USER   (the password is read from stdin)
Prints "ready PORT" once it listens (port chosen by the system).
"""
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

SOURCE = "videotestsrc pattern={} is-live=true ! video/x-raw,width=320,height=240,framerate=25/1"
STREAMS = {
    "/h264": SOURCE.format("blue") + " ! x264enc tune=zerolatency key-int-max=10 ! rtph264pay name=pay0 pt=96 config-interval=-1",
    "/h264udp": SOURCE.format("blue") + " ! x264enc tune=zerolatency key-int-max=10 ! rtph264pay name=pay0 pt=96 config-interval=-1",
    "/h264hd": "videotestsrc pattern=ball is-live=true ! video/x-raw,width=1920,height=1080,framerate=25/1"
    " ! x264enc tune=zerolatency speed-preset=ultrafast bitrate=4000 key-int-max=50 ! rtph264pay name=pay0 pt=96 config-interval=-1",
    "/h265": SOURCE.format("green") + " ! x265enc tune=zerolatency key-int-max=10 ! rtph265pay name=pay0 pt=96 config-interval=-1",
}


def main():
    address, user = sys.argv[1], sys.argv[2]
    password = sys.stdin.readline().rstrip("\n")
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address(address)
    server.set_service("0")
    auth = GstRtspServer.RTSPAuth()
    auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
    token = GstRtspServer.RTSPToken()
    token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "viewer")
    auth.add_digest(user, password, token)
    server.set_auth(auth)
    for path, launch in STREAMS.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch("( " + launch + " )")
        factory.set_shared(True)
        if path.endswith("udp"):
            factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_role_from_structure(
            Gst.Structure.new_from_string("viewer, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"))
        factory.set_permissions(permissions)
        server.get_mount_points().add_factory(path, factory)
    server.attach(None)
    print("ready", server.get_bound_port(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
