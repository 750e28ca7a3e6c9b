// Checks the simulated camera with an independent ONVIF client (the npm
// "onvif" package): device information, profiles, stream address, PTZ move
// and presets, and, when asked, WS-Discovery. Prints one line per check and
// a closing "N passed, N failed" line; exits non-zero on any failure.
'use strict';
const onvif = require('onvif');

const [host, port, user, password, mode] = process.argv.slice(2);
let passed = 0, failed = 0;
function check(name, ok, detail) {
  if (ok) passed++; else failed++;
  console.log(`${ok ? 'ok' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}
function finish() {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}
const p = (fn) => new Promise((resolve, reject) => fn((err, v) => (err ? reject(err) : resolve(v))));

// Ends as soon as the camera answers; the probe's window is only the bound
// (a loaded machine may answer late).
async function discovery() {
  const wanted = `http://${host}:${port}/onvif/device_service`;
  const text = (m) => JSON.stringify(m.probeMatches || m);
  const found = await new Promise((resolve) => {
    const seen = [];
    onvif.Discovery.on('device', (cam) => {
      seen.push(cam);
      if (text(cam).includes(wanted)) resolve(seen);
    });
    onvif.Discovery.on('error', () => {});
    onvif.Discovery.probe({timeout: 30000, resolve: false}, () => resolve(seen));
  });
  const xaddrs = found.map(text).join(' ');
  check('discovery finds the camera', xaddrs.includes(wanted), xaddrs.slice(0, 200));
}

async function device() {
  const cam = new onvif.Cam({hostname: host, port: Number(port), username: user, password: password, autoconnect: false});
  await p((cb) => cam.connect(cb));
  check('connect', true);
  const info = await p((cb) => cam.getDeviceInformation(cb));
  check('device information', info.manufacturer === 'Kavo' && info.model === 'onvifsim', JSON.stringify(info));
  const profiles = await p((cb) => cam.getProfiles(cb));
  check('profiles', profiles.length >= 2 && profiles[0].$.token === 'Profile_1', profiles.map((x) => x.$.token).join(','));
  const uri = await p((cb) => cam.getStreamUri({protocol: 'RTSP', profileToken: 'Profile_2'}, cb));
  check('stream uri', /^rtsp:\/\/.*\/stream2$/.test(uri.uri), uri.uri);
  cam.activeSource = cam.activeSource || {};
  cam.defaultProfile = profiles[0];
  await p((cb) => cam.continuousMove({x: 0.5, y: -0.5, profileToken: 'Profile_1'}, cb));
  check('ptz continuous move', true);
  await p((cb) => cam.stop({profileToken: 'Profile_1', panTilt: true, zoom: true}, cb));
  check('ptz stop', true);
  const token = await p((cb) => cam.setPreset({presetName: '7', profileToken: 'Profile_1'}, cb));
  check('set preset', !!token, JSON.stringify(token));
  const presets = await p((cb) => cam.getPresets({profileToken: 'Profile_1'}, cb));
  check('get presets', Object.keys(presets).includes('7'), JSON.stringify(presets).slice(0, 200));
  const presetToken = presets['7'].$.token;
  await p((cb) => cam.gotoPreset({preset: presetToken, profileToken: 'Profile_1'}, cb));
  check('goto preset', true);
  await p((cb) => cam.removePreset({presetToken: presetToken, profileToken: 'Profile_1'}, cb));
  const after = await p((cb) => cam.getPresets({profileToken: 'Profile_1'}, cb));
  check('remove preset', !Object.keys(after).includes('7'), JSON.stringify(after));
  const wrong = new onvif.Cam({hostname: host, port: Number(port), username: user, password: password + 'x', autoconnect: false});
  let refused = false;
  try { await p((cb) => wrong.connect(cb)); await p((cb) => wrong.getDeviceInformation(cb)); } catch (e) { refused = true; }
  check('wrong password refused', refused);
}

(async () => {
  try {
    if (mode === 'discovery') await discovery(); else await device();
  } catch (e) {
    check('exchange', false, String(e && e.message || e));
  }
  finish();
})();
