// The npm package "onvif" doing what bench_onvif_session does with our
// library: log in to every camera at once (Cam connect: clock, services,
// profiles), then read device information and the first source's imaging
// settings. The password comes on stdin.
//   node session.js PORT ADDRESS...
'use strict';
const { Cam } = require('onvif');

const [portText, ...addresses] = process.argv.slice(2);
let password = '';
process.stdin.on('data', (chunk) => { password += chunk; });
process.stdin.on('end', () => {
  password = password.replace(/\n$/, '');
  const start = process.hrtime.bigint();
  const one = (hostname) => new Promise((resolve) => {
    const cam = new Cam({ hostname, port: Number(portText), username: 'admin', password, timeout: 15000 }, (err) => {
      if (err) return resolve(false);
      cam.getDeviceInformation((infoErr) => {
        if (infoErr) return resolve(false);
        const source = cam.activeSource && cam.activeSource.sourceToken;
        cam.getImagingSettings({ token: source }, (imagingErr) => resolve(!imagingErr));
      });
    });
  });
  Promise.all(addresses.map(one)).then((results) => {
    const wallMs = Number(process.hrtime.bigint() - start) / 1e6;
    console.log(JSON.stringify({ ok: results.filter(Boolean).length, wallMs }));
  });
});
