// The page in Debian's chromium, from file://, against the native programs:
// the table, the sounds, what is taken out and put back, the refusals and
// what goes over the network (nothing). A screenshot of each state is kept
// in the output folder.
//
//   node page_test.mjs --page PAGE.html --programs BIN --out FOLDER
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.resolve(here, '..', '..');
const options = {};
for (let i = 2; i < process.argv.length; i += 2) {
  options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
const programs = path.resolve(options.programs);
const out = path.resolve(options.out);
fs.rmSync(out, { recursive: true, force: true });
fs.mkdirSync(out, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qvs page '));

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures += 1;
    console.log(`FAIL ${what}`);
  }
}
function same(actual, expected, what) {
  const equal = Buffer.isBuffer(expected) ? Buffer.compare(Buffer.from(actual), expected) === 0 :
    JSON.stringify(actual) === JSON.stringify(expected);
  check(equal, `${what}: ${Buffer.isBuffer(expected) ? `${actual.length} bytes differ from ${expected.length}` :
    `${JSON.stringify(actual)} is not ${JSON.stringify(expected)}`}`);
}

function program(name) {
  for (const candidate of [name, `${name}.exe`]) {
    const full = path.join(programs, candidate);
    if (fs.existsSync(full)) {
      return full;
    }
  }
  throw new Error(`no ${name} in ${programs}: build the programs first (cmake --workflow --preset test)`);
}

function run(name, args, cwd, input) {
  return spawnSync(program(name), args, { cwd, input, encoding: 'buffer' });
}

// The extractor's member lines, without their CR LF.
function extractorLines(stdout) {
  return stdout.toString('latin1').split('\r\n').filter((line) => line.startsWith('Extracting '));
}

// ---- fixtures, made here ----

function waveFile({ channels = 2, rate = 44100, format = 1, bits = 16, samples }) {
  const data = Buffer.alloc(samples.length * (bits / 8));
  samples.forEach((value, i) => (bits === 16 ? data.writeInt16LE(value, 2 * i) : data.writeUInt8(value & 0xff, i)));
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(format, 20);
  header.writeUInt16LE(channels, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * channels * (bits / 8), 28);
  header.writeUInt16LE(channels * (bits / 8), 32);
  header.writeUInt16LE(bits, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

function samplesOf(wave) {
  const values = [];
  for (let at = 44; at + 1 < wave.length; at += 2) {
    values.push(wave.readInt16LE(at));
  }
  return values;
}

function noise(frames, seed) {
  let state = seed;
  return Array.from({ length: 2 * frames }, () => {
    state = (state * 1103515245 + 12345) >>> 0;
    return ((state >>> 8) % 40000) - 20000;
  });
}

const example = path.join(source, 'examples', 'sounds.arc');
const extracted = path.join(work, 'extracted');
fs.mkdirSync(extracted);
const extraction = run('extractor', [example], extracted);
const lines = extractorLines(extraction.stdout);
run('tambrix', ['BELL.QVS'], extracted);
const bellWave = fs.readFileSync(path.join(extracted, 'BELL.QVS.wav'));

// An edited sound, put back natively the way the README shows.
const edited = waveFile({ samples: samplesOf(bellWave).map((v) => Math.round(v * 0.6)) });
const packed = path.join(work, 'packed');
fs.cpSync(extracted, packed, { recursive: true });
fs.rmSync(path.join(packed, 'BELL.QVS.wav'));
const editedPath = path.join(work, 'BELL.QVS.wav');
fs.writeFileSync(editedPath, edited);
fs.copyFileSync(editedPath, path.join(packed, 'BELL.QVS.wav'));
run('wav2qvs', ['BELL.QVS.wav'], packed);
const newBell = fs.readFileSync(path.join(packed, 'BELL.QVS'));
run('arcpack', [path.join(work, 'again.arc')], packed, extraction.stdout);
const rebuilt = fs.readFileSync(path.join(work, 'again.arc'));

// The same WAV file coded as a new file, beside no original.
const loose = path.join(work, 'loose');
fs.mkdirSync(loose);
fs.copyFileSync(editedPath, path.join(loose, 'EDITED.wav'));
run('wav2qvs', ['EDITED.wav'], loose);
const looseQvs = fs.readFileSync(path.join(loose, 'EDITED.qvs'));
// Its left channel alone, which the page codes in one worker.
const monoPath = path.join(loose, 'MONO.wav');
fs.writeFileSync(monoPath, waveFile({ channels: 1, samples: samplesOf(edited).filter((v, i) => i % 2 === 0) }));
run('wav2qvs', ['MONO.wav'], loose);
const monoQvs = fs.readFileSync(path.join(loose, 'MONO.qvs'));
run('tambrix', ['tone.qvs'], loose);
fs.copyFileSync(path.join(source, 'examples', 'tone.qvs'), path.join(loose, 'tone.qvs'));
run('tambrix', ['tone.qvs'], loose);
const toneWave = fs.readFileSync(path.join(loose, 'tone.qvs.wav'));

// WAV files wav2qvs refuses, with its words for each.
const refused = {
  'THREE.wav': waveFile({ channels: 3, samples: noise(300, 1).slice(0, 900) }),
  'MULAW.wav': waveFile({ channels: 2, format: 7, bits: 8, samples: noise(100, 2).map((v) => v & 0xff) }),
};
const refusalWords = {};
for (const [name, bytes] of Object.entries(refused)) {
  const folder = path.join(work, `refused-${name}`);
  fs.mkdirSync(folder);
  fs.writeFileSync(path.join(folder, name), bytes);
  fs.writeFileSync(path.join(work, name), bytes);
  const said = run('wav2qvs', [name], folder).stdout.toString('utf8').split('\r\n')[1];
  refusalWords[name] = said.trim();
}
const notArchive = path.join(work, 'notes.bin');
fs.writeFileSync(notArchive, 'These are notes, not an archive.\n');
const long = path.join(work, 'LONG.wav');
fs.writeFileSync(long, waveFile({ samples: noise(44100 * 60, 3) }));

// ---- the browser ----

function findChromium() {
  if (process.env.QVS_CHROMIUM) {
    return process.env.QVS_CHROMIUM;
  }
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const full = path.join(folder, name);
      if (fs.existsSync(full)) {
        return full;
      }
    }
  }
  throw new Error('no chromium on PATH; name one with QVS_CHROMIUM');
}

const browser = await chromium.launch({
  executablePath: findChromium(),
  headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 } });
const requests = [];
context.on('request', (request) => requests.push(request.url()));
const problems = [];
const page = await context.newPage();
page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
page.on('console', (message) => {
  if (message.type() === 'error') {
    problems.push(`console: ${message.text()}`);
  }
});
// What the page plays, as the audio buffer receives it.
await page.addInitScript(() => {
  window.played = [];
  const copy = AudioBuffer.prototype.copyToChannel;
  AudioBuffer.prototype.copyToChannel = function (samples, channel, ...rest) {
    window.played[channel] = Array.from(samples);
    return copy.call(this, samples, channel, ...rest);
  };
  // The coding workers started and ended, each counted once.
  window.workers = { started: 0, ended: 0 };
  const PageWorker = window.Worker;
  window.Worker = class extends PageWorker {
    constructor(...args) {
      super(...args);
      window.workers.started += 1;
    }

    terminate() {
      if (!this.counted) {
        this.counted = true;
        window.workers.ended += 1;
      }
      return super.terminate();
    }
  };
  // The page's engine, taken as it starts, so that its malloc can fail.
  let factory;
  Object.defineProperty(window, 'QvsEngine', {
    configurable: true,
    get: () => factory,
    set: (made) => {
      factory = (...args) => made(...args).then((engine) => {
        window.engine = engine;
        return engine;
      });
    },
  });
  // While workerMallocFails is set, a worker is started from the page's
  // engine and worker script with the engine's first malloc answering 0, as
  // where its memory cannot grow.
  const failFirstMalloc = 'const madeEngine = QvsEngine;\n' +
    'QvsEngine = (options) => madeEngine(options).then((engine) => {\n' +
    '  const malloc = engine._malloc;\n' +
    '  engine._malloc = () => { engine._malloc = malloc; return 0; };\n' +
    '  return engine;\n' +
    '});\n';
  window.workerMallocFails = false;
  const CountedWorker = window.Worker;
  window.Worker = class extends CountedWorker {
    constructor(url, ...rest) {
      const text = (id) => document.getElementById(id).textContent;
      super(window.workerMallocFails ? URL.createObjectURL(new Blob([text('engine'), '\n', failFirstMalloc,
        text('worker-source')], { type: 'text/javascript' })) : url, ...rest);
    }
  };
  window.violations = [];
  document.addEventListener('securitypolicyviolation', (event) => window.violations.push(event.violatedDirective));
});

let shot = 0;
async function screenshot(name) {
  shot += 1;
  await page.screenshot({ path: path.join(out, `${String(shot).padStart(2, '0')}-${name}.png`), fullPage: true });
}

async function download(click) {
  const [file] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}

const pageUrl = pathToFileURL(path.resolve(options.page)).href;
await page.goto(pageUrl);
await page.waitForSelector('body[data-ready="true"]');
await screenshot('ready');

async function rowLines() {
  return page.$$eval('#table-body tr[data-index]', (rows) => rows.map((row) => row.dataset.line));
}

async function open(file) {
  const before = await page.textContent('#status');
  await page.setInputFiles('#open', file);
  await page.waitForFunction((text) => document.getElementById('status').textContent !== text, before);
  // The table is drawn at the next frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function noteOf(index) {
  return page.textContent(`#table-body tr[data-index="${index}"] td.note`);
}

// The example archive: the rows are the extractor's lines.
await open(example);
await page.waitForSelector('#table-body tr[data-index="1"]');
same(await rowLines(), lines, 'rows of the example archive');
const bellFrames = fs.readFileSync(path.join(extracted, 'BELL.QVS')).readInt32LE(4);
await page.waitForFunction(() => !document.querySelector('#table-body td.sound').textContent.includes('…'));
same(await page.textContent('#table-body tr[data-index="0"] td.sound'), `${(bellFrames / 44100).toFixed(3)} s`,
  'duration of BELL.QVS');
same(await page.textContent('#table-body tr[data-index="1"] td.sound'), 'data', 'NOTES.TXT is data');
await page.waitForSelector('#table-body tr[data-index="0"] button[aria-label="Play BELL.QVS"]');
await screenshot('archive');

// Take out, as it is and as WAV.
for (const name of ['BELL.QVS', 'NOTES.TXT']) {
  const taken = await download(() => page.click(`button[aria-label="Take out ${name}"]`));
  same(taken.bytes, fs.readFileSync(path.join(extracted, name)), `${name} taken out`);
}
const asWave = await download(() => page.click('button[aria-label="Take out BELL.QVS as WAV"]'));
same(asWave.bytes, bellWave, 'BELL.QVS as WAV');
same(asWave.name, 'BELL.QVS.wav', 'the WAV file\'s name');

// Where the engine's memory cannot grow its malloc answers 0: said, and
// nothing written from address 0 over the engine's data.
{
  const low = () => page.evaluate(() => Array.from(window.engine.HEAPU8.subarray(0, 256)));
  const before = await low();
  await page.evaluate(() => {
    const { engine } = window;
    const malloc = engine._malloc;
    engine._malloc = () => {
      engine._malloc = malloc;
      return 0;
    };
  });
  await page.click('button[aria-label="Take out BELL.QVS as WAV"]');
  const said = await page.waitForFunction(() => document.getElementById('status').textContent.includes('not enough memory'),
    null, { timeout: 10000 }).then(() => true, () => false);
  check(said, `a malloc that fails is said: "${await page.textContent('#status')}"`);
  same(await low(), before, 'the engine\'s memory from address 0 after a malloc that fails');
  same((await download(() => page.click('button[aria-label="Take out BELL.QVS as WAV"]'))).bytes, bellWave,
    'BELL.QVS as WAV once malloc answers again');
}

// Listen, from the keyboard: tambrix's samples / 32768 in each channel.
await page.focus('button[aria-label="Play BELL.QVS"]');
await page.keyboard.press('Enter');
await page.waitForFunction(() => window.played.length === 2);
const played = await page.evaluate(() => window.played);
const expected = [[], []];
samplesOf(bellWave).forEach((value, i) => expected[i % 2].push(Math.fround(value / 32768)));
same(played[0].length, bellFrames, 'frames played');
check(played[0].every((v, i) => v === expected[0][i]) && played[1].every((v, i) => v === expected[1][i]),
  'the samples played are tambrix\'s divided by 32768');
await page.keyboard.press('Escape');

// Refusals on the row: wav2qvs's words, nothing else changed.
async function dropOn(selector, name, bytes) {
  const transfer = await page.evaluateHandle(({ name: fileName, data }) => {
    const dataTransfer = new DataTransfer();
    dataTransfer.items.add(new File([new Uint8Array(data)], fileName));
    return dataTransfer;
  }, { name, data: Array.from(bytes) });
  await page.dispatchEvent(selector, 'drop', { dataTransfer: transfer });
}
const untouched = await download(() => page.click('#download-archive'));
same(untouched.bytes, fs.readFileSync(example), 'an archive with nothing put back is the example');
for (const [name, bytes] of Object.entries(refused)) {
  await dropOn('#table-body tr[data-index="0"]', name, bytes);
  await page.waitForFunction((file) => document.querySelector('#table-body tr[data-index="0"] td.note').textContent.includes(file), name);
  const note = await noteOf(0);
  check(note.includes(`${name} not put back: ${refusalWords[name]}.`), `refusal of ${name}: "${note}" lacks "${refusalWords[name]}"`);
  await screenshot(`refused-${name}`);
}
same((await download(() => page.click('#download-archive'))).bytes, fs.readFileSync(example),
  'the archive after the refusals');

// A worker whose engine cannot take the WAV file refuses it in words, and
// the member stays as it is.
{
  await page.evaluate(() => {
    window.workerMallocFails = true;
  });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
    page.click('button[aria-label="Put back a WAV file as BELL.QVS"]')]);
  await chooser.setFiles(editedPath);
  const said = await page.waitForFunction(() => document.querySelector('#table-body tr[data-index="0"] td.note')
    .textContent.includes('BELL.QVS.wav not put back'), null, { timeout: 20000 }).then(() => true, () => false);
  await page.evaluate(() => {
    window.workerMallocFails = false;
  });
  const note = await noteOf(0);
  check(said && note.includes('BELL.QVS.wav not put back: not enough memory.'), `a worker's malloc that fails: "${note}"`);
  same((await download(() => page.click('#download-archive'))).bytes, fs.readFileSync(example),
    'the archive after a worker\'s malloc failed');
}

// The workers started since before, and whether all of them have ended.
async function workersSince(before) {
  const now = await page.evaluate(() => window.workers);
  return { started: now.started - before.started, allEnded: now.ended === now.started };
}

// Put back: coded to the end, the member and the archive as wav2qvs and
// arcpack make them; the stereo sound's channels in two workers.
{
  const before = await page.evaluate(() => window.workers);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
    page.click('button[aria-label="Put back a WAV file as BELL.QVS"]')]);
  await chooser.setFiles(editedPath);
  await page.waitForFunction(() => document.querySelector('#table-body tr[data-index="0"] td.note').textContent.includes('Put back from'));
  const note = await noteOf(0);
  check(/SNR \d+\.\d dB/.test(note), `the SNR is shown: ${note}`);
  await screenshot('put-back');
  // The README's picture.
  await page.screenshot({ path: path.join(out, 'page.png') });
  same((await download(() => page.click('button[aria-label="Take out BELL.QVS"]'))).bytes, newBell,
    'the member put back is wav2qvs\'s');
  same(await workersSince(before), { started: 2, allEnded: true }, 'a stereo sound is coded in two workers');
  same((await download(() => page.click('#download-archive'))).bytes, rebuilt,
    'the archive is arcpack\'s from the same files');
}

// Cancel during a long coding: the archive as it was, both workers ended.
{
  const before = await page.evaluate(() => window.workers);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
    page.click('button[aria-label="Put back a WAV file as BELL.QVS"]')]);
  await chooser.setFiles(long);
  await page.waitForFunction(() => {
    const bar = document.querySelector('#job-list progress');
    return bar && bar.value > 0;
  });
  check((await page.textContent('#job-list .time-left')).includes('s left'), 'the time left is shown');
  await screenshot('coding');
  await page.click('#job-list button');
  await page.waitForFunction(() => document.querySelectorAll('#job-list li').length === 0);
  same((await download(() => page.click('#download-archive'))).bytes, rebuilt, 'the archive after a cancel');
  same(await workersSince(before), { started: 2, allEnded: true }, 'a cancel ends both workers');
}

// Every member at once: a zip that holds the extractor's files.
{
  const zip = await download(() => page.click('#download-zip'));
  const zipPath = path.join(work, 'all.zip');
  fs.writeFileSync(zipPath, zip.bytes);
  fs.writeFileSync(path.join(packed, 'BELL.QVS'), newBell);
  const listing = execFileSync('python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for info in z.infolist():
        assert info.compress_type == zipfile.ZIP_STORED
        same = z.read(info) == open(sys.argv[2] + '/' + info.filename, 'rb').read()
        print(info.filename, same)
`, zipPath, packed]).toString().trim().split('\n');
  same(listing, ['BELL.QVS True', 'NOTES.TXT True'], 'the zip of all members');
}

// The bytes of the header nobody interprets go into the member put back.
{
  const marked = Buffer.from(fs.readFileSync(example));
  const header = marked.readInt32LE(4);
  Buffer.from([0x11, 0x22, 0x33, 0x44]).copy(marked, header);
  Buffer.from([0xaa, 0xbb, 0xcc, 0xdd]).copy(marked, header + 12);
  marked[header + 19] = 0x55;
  marked[header + 23] = 0x66;
  const markedPath = path.join(work, 'marked.arc');
  fs.writeFileSync(markedPath, marked);
  const folder = path.join(work, 'marked');
  fs.mkdirSync(folder);
  run('extractor', [markedPath], folder);
  fs.copyFileSync(editedPath, path.join(folder, 'BELL.QVS.wav'));
  run('wav2qvs', ['BELL.QVS.wav'], folder);
  await open(markedPath);
  await page.waitForSelector('button[aria-label="Put back a WAV file as BELL.QVS"]');
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
    page.click('button[aria-label="Put back a WAV file as BELL.QVS"]')]);
  await chooser.setFiles(editedPath);
  await page.waitForFunction(() => document.querySelector('#table-body tr[data-index="0"] td.note').textContent.includes('Put back from'));
  const member = (await download(() => page.click('button[aria-label="Take out BELL.QVS"]'))).bytes;
  same(member, fs.readFileSync(path.join(folder, 'BELL.QVS')), 'the member put back keeps the original\'s other header bytes');
  check(member.readUInt32LE(0) === 0x44332211 && member[19] === 0x55, 'those bytes are not zero');
  await open(example);
  await page.waitForSelector('#table-body tr[data-index="1"]');
}

// An archive of 2 GiB (sparse on disk): only what is needed is read, the
// member at its very end taken out as it is.
{
  const big = path.join(work, 'BIG.ARC');
  const length = 2 ** 31 - 1;
  const directory = Buffer.alloc(4 + 2 * 21);
  directory.writeInt32LE(directory.length, 0);
  directory.writeInt32LE(directory.length, 4);
  directory.writeInt32LE(5, 8);
  directory.write('FIRST.DAT', 12, 'latin1');
  directory.writeInt32LE(length - 6, 25);
  directory.writeInt32LE(6, 29);
  directory.write('LAST.DAT', 33, 'latin1');
  const handle = fs.openSync(big, 'w');
  fs.writeSync(handle, Buffer.concat([directory, Buffer.from('first')]), 0, directory.length + 5, 0);
  fs.writeSync(handle, Buffer.from('ending'), 0, 6, length - 6);
  fs.closeSync(handle);
  const folder = path.join(work, 'big');
  fs.mkdirSync(folder);
  const native = run('extractor', [big], folder);
  await open(big);
  await page.waitForSelector('#table-body tr[data-index="1"]');
  same(await rowLines(), extractorLines(native.stdout), 'rows of a 2 GiB archive');
  same((await download(() => page.click('button[aria-label="Take out LAST.DAT"]'))).bytes,
    fs.readFileSync(path.join(folder, 'LAST.DAT')), 'the last member of a 2 GiB archive');
  fs.rmSync(big);
  await open(example);
}

// Not an archive: said, and the table left as it was.
await open(notArchive);
check((await page.textContent('#status')).includes('notes.bin is not an archive'), 'a file that is not an archive');
same(await rowLines(), lines, 'the table after a file that is not an archive');
await screenshot('not-an-archive');

// Loose files both ways, with the programs' bytes.
await page.setInputFiles('#open', [path.join(source, 'examples', 'tone.qvs'), path.join(loose, 'EDITED.wav')]);
await page.waitForSelector('button:has-text("Download tone.qvs.wav")');
same((await download(() => page.click('button:has-text("Download tone.qvs.wav")'))).bytes, toneWave, 'tone.qvs as WAV');
await page.waitForSelector('button:has-text("Download EDITED.qvs")', { timeout: 120000 });
same((await download(() => page.click('button:has-text("Download EDITED.qvs")'))).bytes, looseQvs, 'EDITED.wav as QVS');
{
  const before = await page.evaluate(() => window.workers);
  await page.setInputFiles('#open', monoPath);
  await page.waitForSelector('button:has-text("Download MONO.qvs")', { timeout: 120000 });
  same((await download(() => page.click('button:has-text("Download MONO.qvs")'))).bytes, monoQvs, 'MONO.wav as QVS');
  same(await workersSince(before), { started: 1, allEnded: true }, 'a mono sound is coded in one worker');
}
await screenshot('loose-files');

// Names: code pages, repeats, an empty name, Windows' refusals and the
// first refused name, where the extractor stops.
{
  const members = [['A.TXT', 'first'], [Buffer.from([0xc9, 0x54, 0xc9, 0x2e, 0x54, 0x58, 0x54]), 'summer'],
    ['a.txt', 'lower'], ['A.TXT', 'second'], ['', 'console\r\n'], ['NUL.TXT', 'device'],
    ['..\\X', 'outside'], ['AFTER', 'after']];
  const directory = Buffer.alloc(4 + 21 * members.length);
  directory.writeInt32LE(directory.length, 0);
  let at = directory.length;
  members.forEach(([name, data], i) => {
    directory.writeInt32LE(at, 4 + 21 * i);
    directory.writeInt32LE(data.length, 8 + 21 * i);
    Buffer.from(name, 'latin1').copy(directory, 12 + 21 * i);
    at += data.length;
  });
  const names = path.join(work, 'names.arc');
  fs.writeFileSync(names, Buffer.concat([directory, ...members.map(([, data]) => Buffer.from(data))]));
  const folder = path.join(work, 'names');
  fs.mkdirSync(folder);
  const native = run('extractor', [names], folder);
  await open(names);
  await page.waitForSelector('#table-body tr[data-index="7"]');
  const rows = await page.$$eval('#table-body tr[data-index]', (all) => all.map((row) => ({
    name: row.querySelector('td.name').textContent, line: row.dataset.line,
    note: row.querySelector('td.note').textContent })));
  same(rows.slice(0, 6).map((row) => row.line), extractorLines(native.stdout).map((line) => line.replace('\xc9T\xc9', 'ÉTÉ')),
    'the lines up to the refused name');
  same(native.status, 5, 'the extractor stops at the refused name');
  const expectNotes = [
    [0, 'Overwritten by #4, which has the same name.'],
    [2, 'On Windows overwritten by #4, the same file in code page 1252.'],
    [4, 'writes this member to standard output'],
    [5, 'On Windows refused: a Windows device name.'],
    [6, 'Refused, its name leaves the current directory: the extractor stops here (exit status 5).'],
    [7, 'Not reached: the extractor stops at #7.'],
  ];
  for (const [index, words] of expectNotes) {
    check(rows[index].note.includes(words), `names: row ${index + 1} says "${words}": "${rows[index].note}"`);
  }
  same(rows[1].name, 'ÉTÉ.TXT', 'a name in code page 1252');
  await screenshot('names');
  const zipNames = async () => {
    const zip = await download(() => page.click('#download-zip'));
    const zipPath = path.join(work, 'names.zip');
    fs.writeFileSync(zipPath, zip.bytes);
    return execFileSync('python3', ['-c', `
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print('|'.join(i.filename + '=' + z.read(i).decode() for i in z.infolist()))
`, zipPath], { env: { ...process.env, PYTHONIOENCODING: 'utf-8' } }).toString('utf8').trim();
  };
  same(await zipNames(), 'ÉTÉ.TXT=summer|a.txt=lower|A.TXT=second|NUL.TXT=device', 'the zip holds what the extractor writes');
  await page.selectOption('#code-page', '1251');
  await page.waitForFunction(() => document.querySelector('#table-body tr[data-index="1"] td.name').textContent === 'ЙTЙ.TXT');
  same(await zipNames(), 'ЙTЙ.TXT=summer|a.txt=lower|A.TXT=second|NUL.TXT=device', 'the zip\'s names in code page 1251');
  await page.click('#download-archive');
  check((await page.textContent('#status')).includes('The extractor stops at #7'), 'no archive without member files');
  await page.selectOption('#code-page', '1252');
}

// A directory the file ends inside: the extractor writes the members before
// the cut and then stops, so its list packs nothing, and neither does the
// page.
{
  const cut = Buffer.alloc(4 + 21 * 2 + 2);
  cut.writeInt32LE(4 + 21 * 3, 0);
  ['A', 'B'].forEach((name, i) => {
    cut.writeInt32LE(46 + i, 4 + 21 * i);
    cut.writeInt32LE(1, 8 + 21 * i);
    cut.write(name, 12 + 21 * i, 'latin1');
  });
  cut.write('ab', 46, 'latin1');
  const cutPath = path.join(work, 'cut.arc');
  fs.writeFileSync(cutPath, cut);
  const folder = path.join(work, 'cut');
  fs.mkdirSync(folder);
  const native = run('extractor', [cutPath], folder);
  same([native.status, extractorLines(native.stdout).length], [100, 2], 'the extractor writes two members, then stops');
  await open(cutPath);
  await page.waitForSelector('#table-body tr[data-index="1"]');
  await page.click('#download-archive');
  const status = await page.textContent('#status');
  check(status.includes('unexpected end of the archive') && !status.startsWith('Packed'),
    `no archive from a directory the file ends inside: "${status}"`);
}

// A directory of more entries than the rows drawn: the rows past them are
// never read, so no archive is packed of the rest.
{
  const entries = 2 ** 20 + 1;
  const end = 4 + 21 * entries;
  const many = Buffer.alloc(end);
  many.writeInt32LE(end, 0);
  for (let i = 0; i < entries; i += 1) {
    many.writeInt32LE(end, 4 + 21 * i);
    many.write(`M${i.toString(16).padStart(7, '0')}`, 12 + 21 * i, 'latin1');
  }
  const manyPath = path.join(work, 'many.arc');
  fs.writeFileSync(manyPath, many);
  await page.setInputFiles('#open', manyPath);
  await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Opened many.arc'),
    null, { timeout: 300000 });
  check((await page.textContent('#archive-note')).includes(`Only the first ${2 ** 20} of ${entries} entries are shown.`),
    'a directory of more entries than rows says so');
  await page.click('#download-archive');
  await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('Opened'),
    null, { timeout: 300000 });
  const status = await page.textContent('#status');
  check(status.includes(`names ${entries} entries`) && !status.startsWith('Packed'),
    `no archive of the rows drawn alone: "${status}"`);
  fs.rmSync(manyPath);
}

// Hostile archives, from the extractor's fuzz seeds: each said, the rows
// the extractor's lines up to where it stops.
const seeds = path.join(work, 'seeds');
execFileSync('python3', [path.join(source, 'tests', 'fuzz', 'make_seeds.py'), '--out', seeds]);
for (const name of fs.readdirSync(path.join(seeds, 'fuzz_archive')).sort()) {
  const file = path.join(seeds, 'fuzz_archive', name);
  const folder = path.join(work, `seed-${name}`);
  fs.mkdirSync(folder);
  const native = run('extractor', [file], folder);
  await open(file);
  const status = await page.textContent('#status');
  check(status.includes(name), `seed ${name}: the page says what it did: ${status}`);
  if (status.startsWith('Opened')) {
    const rows = await page.$$eval('#table-body tr[data-index]', (all) => all.map((row) => ({
      line: row.dataset.line, note: row.querySelector('td.note').textContent })));
    const stop = rows.findIndex((row) => row.note.includes('stops here'));
    // A member with an empty name puts its data between the lines.
    if (!rows.some((row) => row.note.includes('standard output'))) {
      const reached = rows.slice(0, stop < 0 ? rows.length : stop + 1)
        .filter((row) => !row.note.includes('Refused')).map((row) => row.line);
      same(reached.slice(0, extractorLines(native.stdout).length), extractorLines(native.stdout), `seed ${name}: lines`);
    }
    const cause = native.stderr.toString('latin1').split(': ').pop().trim();
    if (native.status === 100 || native.status === 5) {
      check(rows.some((row) => row.note.includes(cause)) || (await page.textContent('#archive-note')).includes(cause),
        `seed ${name}: the extractor's "${cause}" is said`);
    }
  }
}

// From a static server as from the file: the page is the one request.
{
  const http = await import('node:http');
  const served = fs.readFileSync(path.resolve(options.page));
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(served);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const before = requests.length;
  await page.goto(`${origin}qvs-tools.html`);
  await page.waitForSelector('body[data-ready="true"]');
  await open(example);
  await page.waitForSelector('#table-body tr[data-index="1"]');
  same(await rowLines(), lines, 'rows of the example archive from a static server');
  const asked = requests.slice(before).filter((url) => !url.startsWith('blob:') && !url.startsWith('data:'));
  same(asked, [`${origin}qvs-tools.html`], 'from a server, the page is all that is asked for');
  requests.splice(before);
  server.close();
}

same(problems, [], 'no uncaught error or console error');
same(await page.evaluate(() => window.violations), [], 'no request the page\'s policy refused');
const elsewhere = requests.filter((url) => !url.startsWith('file:') && !url.startsWith('blob:') && !url.startsWith('data:'));
same(elsewhere, [], 'no network request');
await browser.close();
fs.rmSync(work, { recursive: true, force: true });
if (failures > 0) {
  console.log(`${failures} checks failed; screenshots in ${out}`);
  process.exit(1);
}
console.log(`the page passed every check; screenshots in ${out}`);
