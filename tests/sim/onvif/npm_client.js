// Drives a simulated ONVIF camera with npm onvif (0.8.3), as an independent
// client: logs in, reads device information, profiles, a stream URI and the
// imaging settings, changes brightness and an encoder, reads them back.
// Settings come as JSON on stdin (the password among them, never on a
// command line); argv[2] is the folder npm installed onvif into. Prints
// JSON results, or {"error": ...} and exits 1.
'use strict';
const path = require('path');
const { Cam } = require(path.join(process.argv[2], 'node_modules', 'onvif'));

function call(cam, method, ...args) {
  return new Promise((resolve, reject) => {
    cam[method](...args, (err, result) => (err ? reject(err) : resolve(result)));
  });
}

async function run(cfg) {
  const cam = new Cam({
    hostname: cfg.hostname, port: cfg.port, username: cfg.user, password: cfg.password,
    timeout: 10000, autoconnect: false,
  });
  await call(cam, 'connect');
  const info = await call(cam, 'getDeviceInformation');
  const token = cam.profiles[0].$.token;
  const stream = await call(cam, 'getStreamUri', { protocol: 'RTSP', profileToken: token });
  const before = await call(cam, 'getImagingSettings', { token: 'vs0' });
  await call(cam, 'setImagingSettings', { token: 'vs0', brightness: cfg.brightness });
  const after = await call(cam, 'getImagingSettings', { token: 'vs0' });
  const encoders = await call(cam, 'getVideoEncoderConfigurations');
  const encoder = encoders.find((e) => e.$.token === 'venc0');
  await call(cam, 'setVideoEncoderConfiguration', {
    token: 'venc0', name: encoder.name, encoding: encoder.encoding, quality: 5,
    resolution: { width: cfg.width, height: cfg.height },
    rateControl: { frameRateLimit: cfg.frameRate, bitrateLimit: cfg.kbps },
    $: { GovLength: encoder.$.GovLength || 50 },
  });
  const changed = (await call(cam, 'getVideoEncoderConfigurations')).find((e) => e.$.token === 'venc0');
  return {
    model: info.model, firmware: info.firmwareVersion, profiles: cam.profiles.length, uri: stream.uri,
    brightness_before: before.brightness, brightness_after: after.brightness,
    width: changed.resolution.width, height: changed.resolution.height, frame_rate: changed.rateControl.frameRateLimit,
  };
}

let input = '';
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  run(JSON.parse(input)).then(
    (result) => { console.log(JSON.stringify(result)); process.exit(0); },
    (err) => { console.log(JSON.stringify({ error: String(err && err.message || err) })); process.exit(1); });
});
