// One WS-Discovery probe with the npm package "onvif" (Discovery.probe),
// bound to one interface; prints when each distinct camera answered and,
// at the end, a JSON summary. Run inside a lab namespace only.
//   node probe.js INTERFACE EXPECTED TIMEOUT_MS [RECEIVE_BUFFER_BYTES]
'use strict';
const onvif = require('onvif');

const [iface, expectedText, timeoutText, bufferText] = process.argv.slice(2);
const expected = Number(expectedText);
const start = process.hrtime.bigint();
const seen = new Set();
let completeMs = -1;

onvif.Discovery.on('device', (cam, rinfo) => {
  if (seen.has(rinfo.address)) return;
  seen.add(rinfo.address);
  if (seen.size === expected) completeMs = Number(process.hrtime.bigint() - start) / 1e6;
});
onvif.Discovery.on('error', () => {});
const options = { device: iface, resolve: false, timeout: Number(timeoutText) };
if (bufferText) options.bufferSize = Number(bufferText);
onvif.Discovery.probe(options, (err) => {
  const endMs = Number(process.hrtime.bigint() - start) / 1e6;
  console.log(JSON.stringify({ found: seen.size, completeMs, endMs, error: err ? String(err.message || err) : null }));
});
