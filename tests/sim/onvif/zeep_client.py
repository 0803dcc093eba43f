#!/usr/bin/python3
"""Drives a simulated ONVIF camera with python3-zeep and the published WSDLs,
as an independent client. Reads its settings as JSON on stdin (the password
among them, so it is never on a command line) and prints JSON results.

Commands (argv[1]):
  session     log in, read device information, profiles, stream URI and
              imaging settings, change brightness and an encoder, read back
  call        one device service operation ({"operation": ..., "args": {...}})
  auth-table  every camera x {no credentials, right, wrong user, wrong
              password, replayed nonce, stale timestamp}: the HTTP status
Every reply zeep receives is saved in "replies" (a folder) for the schema check.
"""
import base64
import datetime
import hashlib
import json
import os
import re
import sys
import urllib.parse

import requests
from lxml import etree
from requests.auth import HTTPDigestAuth
from zeep import Client, Plugin, Settings
from zeep.helpers import serialize_object
from zeep.transports import Transport
from zeep.wsse.username import UsernameToken

DEVICE = "{http://www.onvif.org/ver10/device/wsdl}DeviceBinding"
MEDIA2 = "{http://www.onvif.org/ver20/media/wsdl}Media2Binding"
MEDIA = "{http://www.onvif.org/ver10/media/wsdl}MediaBinding"
IMAGING = "{http://www.onvif.org/ver20/imaging/wsdl}ImagingBinding"
WSDLS = {
    DEVICE: "ver10/device/wsdl/devicemgmt.wsdl",
    MEDIA2: "ver20/media/wsdl/media.wsdl",
    MEDIA: "ver10/media/wsdl/media.wsdl",
    IMAGING: "ver20/imaging/wsdl/imaging.wsdl",
}


class LocalSchemas(Transport):
    """Answers the WSDLs' remote imports from the local support copies and
    never fetches anything from the network."""

    NAMES = {"soap-envelope": "soap12-envelope-stub.xsd"}

    def __init__(self, support, session):
        super().__init__(session=session)
        self.support = support

    def load(self, url):
        if url.startswith(("http://", "https://")):
            name = url.rstrip("/").rsplit("/", 1)[-1]
            path = os.path.join(self.support, self.NAMES.get(name, name))
            if not os.path.exists(path):
                raise IOError("no local copy of " + url)
            with open(path, "rb") as f:
                return f.read()
        return super().load(url)


class SaveReplies(Plugin):
    def __init__(self, folder, prefix):
        self.folder = folder
        self.prefix = prefix
        self.count = 0

    def ingress(self, envelope, http_headers, operation):
        if self.folder:
            self.count += 1
            name = "%s-%02d-%s.xml" % (self.prefix, self.count, operation.name)
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(etree.tostring(envelope))
        return envelope, http_headers


def service(cfg, binding, address, plugin):
    session = requests.Session()
    if cfg["auth"] in ("digest", "both"):
        session.auth = HTTPDigestAuth(cfg["user"], cfg["password"])
    wsse = UsernameToken(cfg["user"], cfg["password"], use_digest=True) if cfg["auth"] in ("wsse", "both") else None
    transport = LocalSchemas(os.path.join(cfg["schemas"], "support"), session)
    client = Client(os.path.join(cfg["schemas"], "official", WSDLS[binding]), wsse=wsse, transport=transport,
                    settings=Settings(strict=False), plugins=[plugin])
    return client.create_service(binding, address)


def session_command(cfg):
    plugin = SaveReplies(cfg.get("replies"), "zeep-" + cfg["name"])
    device = service(cfg, DEVICE, cfg["xaddr"], plugin)
    info = device.GetDeviceInformation()
    addresses = {s.Namespace: s.XAddr for s in device.GetServices(IncludeCapability=False)}
    device.GetSystemDateAndTime()
    device.GetCapabilities()
    device.GetNetworkInterfaces()
    device.GetUsers()
    device.GetNTP()
    device.GetHostname()
    device.GetScopes()
    media2 = service(cfg, MEDIA2, addresses["http://www.onvif.org/ver20/media/wsdl"], plugin)
    profiles = media2.GetProfiles()
    token = profiles[0].token
    uri = media2.GetStreamUri(Protocol="RtspUnicast", ProfileToken=token)
    media2.GetOSDs()
    if "http://www.onvif.org/ver10/media/wsdl" in addresses:
        media = service(cfg, MEDIA, addresses["http://www.onvif.org/ver10/media/wsdl"], plugin)
        media.GetProfiles()
        media.GetVideoSources()
        media.GetStreamUri(StreamSetup={"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}},
                           ProfileToken=token)
        media.GetVideoEncoderConfigurations()
        media.GetOSDs()
    imaging = service(cfg, IMAGING, addresses["http://www.onvif.org/ver20/imaging/wsdl"], plugin)
    before = imaging.GetImagingSettings(VideoSourceToken="vs0")
    imaging.GetOptions(VideoSourceToken="vs0")
    imaging.SetImagingSettings(VideoSourceToken="vs0", ImagingSettings={"Brightness": cfg["brightness"]})
    after = imaging.GetImagingSettings(VideoSourceToken="vs0")
    encoder = media2.GetVideoEncoderConfigurations(ProfileToken=token)[0]
    encoder.Resolution.Width = cfg["width"]
    encoder.Resolution.Height = cfg["height"]
    media2.SetVideoEncoderConfiguration(Configuration=encoder)
    changed = media2.GetVideoEncoderConfigurations(ProfileToken=token)[0]
    return {
        "model": info.Model, "firmware": info.FirmwareVersion, "profiles": len(profiles), "uri": uri,
        "brightness_before": before.Brightness, "brightness_after": after.Brightness,
        "width": changed.Resolution.Width, "height": changed.Resolution.Height, "encoding": changed.Encoding,
    }


def call_command(cfg):
    plugin = SaveReplies(cfg.get("replies"), "zeep-" + cfg["name"])
    device = service(cfg, DEVICE, cfg["xaddr"], plugin)
    result = serialize_object(getattr(device, cfg["operation"])(**cfg.get("args", {})))
    return {key: str(value) for key, value in result.items()} if isinstance(result, dict) else {"value": str(result)}


SOAP = ('<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header>%s</s:Header><s:Body>'
        '<GetDeviceInformation xmlns="http://www.onvif.org/ver10/device/wsdl"/></s:Body></s:Envelope>')
WSSE = ('<Security xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd">'
        '<UsernameToken><Username>%s</Username><Password Type="http://docs.oasis-open.org/wss/2004/01/'
        'oasis-200401-wss-username-token-profile-1.0#PasswordDigest">%s</Password><Nonce EncodingType="http://'
        'docs.oasis-open.org/wss/2004/01/oasis-200401-soap-message-security-1.0#Base64Binary">%s</Nonce>'
        '<Created xmlns="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">%s'
        '</Created></UsernameToken></Security>')


def token(user, password, age_s=0):
    """A WS-Security UsernameToken written here by hand, independent of zeep's."""
    nonce = os.urandom(16)
    created = (datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(seconds=age_s)).strftime(
        "%Y-%m-%dT%H:%M:%SZ")
    digest = base64.b64encode(hashlib.sha1(nonce + created.encode() + password.encode()).digest()).decode()
    return WSSE % (user, digest, base64.b64encode(nonce).decode(), created)


def digest_md5(user, password, realm, nonce, url):
    """An HTTP digest Authorization value written here by hand (RFC 7616, MD5)."""
    def md5(text):
        return hashlib.md5(text.encode()).hexdigest()
    uri = urllib.parse.urlsplit(url).path
    cnonce = os.urandom(8).hex()
    response = md5("%s:%s:00000001:%s:auth:%s" % (md5("%s:%s:%s" % (user, realm, password)), nonce, cnonce,
                                                  md5("POST:" + uri)))
    return ('Digest username="%s", realm="%s", nonce="%s", uri="%s", algorithm=MD5, qop=auth, nc=00000001, '
            'cnonce="%s", response="%s"' % (user, realm, nonce, uri, cnonce, response))


def post(url, header="", auth=None, headers=None):
    return requests.post(url, data=SOAP % header, auth=auth, headers=dict(headers or {}, **{
        "Content-Type": "application/soap+xml; charset=utf-8"}), timeout=10)


def auth_case(cam, case):
    url, user, password, mode = cam["xaddr"], cam["user"], cam["password"], cam["auth"]
    digest = mode in ("digest", "both")
    wsse = mode in ("wsse", "both")
    if case == "none":
        return post(url).status_code
    who = {"right": (user, password), "wrong_user": ("intruder", password),
           "wrong_password": (user, password + "x")}.get(case, (user, password))
    auth = HTTPDigestAuth(*who) if digest else None
    header = token(*who, age_s=600 if case == "stale" else 0) if wsse or mode == "none" else ""
    if case == "replayed":
        first = post(url, header, auth=auth)
        sent = first.request.headers.get("Authorization")
        again = post(url, header, headers={"Authorization": sent} if sent else None)
        return again.status_code if first.status_code == 200 else -first.status_code
    if case == "stale" and digest and not wsse:
        # An answer to a nonce this camera never gave (or gave too long ago).
        realm = re.search(r'realm="([^"]*)"', post(url).headers["WWW-Authenticate"]).group(1)
        return post(url, headers={"Authorization": digest_md5(user, password, realm, "0" * 32, url)}).status_code
    return post(url, header, auth=auth).status_code


def auth_table_command(cfg):
    cases = ["none", "right", "wrong_user", "wrong_password", "replayed", "stale"]
    return [{"camera": cam["name"], "case": case, "status": auth_case(cam, case)}
            for cam in cfg["cameras"] for case in cases]


def main():
    cfg = json.load(sys.stdin)
    command = {"session": session_command, "call": call_command, "auth-table": auth_table_command}[sys.argv[1]]
    print(json.dumps(command(cfg)))


if __name__ == "__main__":
    main()
