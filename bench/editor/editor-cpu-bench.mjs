// The editor's CPU time per second, summed over the processes that show it, on a private X
// server (Xvfb, software rendering) and a private JACK server (dummy driver):
// - the instrument's VST3 editor in tools/vst3-host's vst3-editor-host, whose audio thread holds
//   a note: the editor helper (halvora-editor) and its WebKit processes, with the host's window
//   shown and hidden (unmapped, as Ardour hides a closed plug-in window); and the same with the
//   note's level moving all the time (tremolo), the most a meter costs; and the same with the
//   host setting the Upper VCF cutoff every 20 ms (automation) through each way a host may give
//   it (the edit controller, the processor's parameter changes, both), shown and hidden; eight
//   parameters every 20 ms, four of them shown and four of the Lower tone, which the page does
//   not show (several lanes); the four of the Lower tone alone; and the oscilloscope shown, with
//   the note and with nothing sounding;
// - the standalone instrument playing a held note through JACK (--no-io without jackd): its UI
//   thread with the toolkit's and WebKit's named threads, and its WebKit processes, with its
//   window shown and minimised (unmapped, as a window manager minimises); the same with a
//   controller learned on the Upper VCF cutoff (CC 74) sent 100 times a second; with the
//   oscilloscope shown and the note held; and with --no-io, no note and the oscilloscope shown
//   (its flat line). The threads the audio and MIDI libraries start carry the program's own name
//   and are left out, as is the host.
// Old and new builds are measured side by side in one run, in alternating order, so the
// machine's load falls on both alike. Measured, never asserted.
//
//   hlv_bench_editor_cpu [--old <build dir>] [--new <build dir>] [--seconds 20] [--settle 10]
//                        [--rounds 2] [--detail 1] [--cases held,tremolo,automation,eight,lower,plugin-scope,
//                                          standalone,cc,scope]
// A build dir is a release build tree (build/default). The new build's test host and JACK tool
// drive both, so an old build needs only its bundle and application. Needs Xvfb, xdotool and,
// for sound, jackd.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
const newBuild = path.resolve(args.new ?? process.env.HLV_BENCH_NEW_BUILD ?? path.join(here, '../../build/default'));
const oldBuild = args.old ?? process.env.HLV_BENCH_OLD_BUILD;
const kSeconds = Number(args.seconds ?? 20);
const kSettleSeconds = Number(args.settle ?? 10);
const kRounds = Number(args.rounds ?? 2);
// --detail 1: each measurement's processes and threads by name, on standard error.
const kDetail = args.detail !== undefined;
const kTicksPerSecond = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim()) || 100;
const kHidden = 3; // seconds after hiding, before measuring
const kCases = new Set((args.cases ?? 'held,tremolo,automation,eight,lower,plugin-scope,standalone,cc,scope').split(','));
// The host's automation: the Upper VCF cutoff (parameter 29) every 20 ms; the Upper HPF cutoff,
// VCF resonance and ENV-1 attack are shown with it, their Lower counterparts (+49) are not.
const kAutomatedParam = 29;
const kShownParams = [28, 29, 30, 38];
const kLowerParams = kShownParams.map((p) => p + 49);
const kAutomationMs = 20;
const kAutomationPaths = ['controller', 'processor', 'both'];
// The controller learned on the Upper VCF cutoff in the standalone, and how often it moves.
const kLearnedCc = 74;
const kCcEveryMs = 10;

const sleep = (s) => new Promise((resolve) => setTimeout(resolve, s * 1000));
const have = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;

// ---- CPU time from /proc ------------------------------------------------------------------------
function Stat(file) {
  try {
    const text = readFileSync(file, 'utf8');
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    return { name: text.slice(text.indexOf('(') + 1, close), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

function Children(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((t) =>
      readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').split(' ').filter(Boolean).map(Number),
    );
  } catch {
    return [];
  }
}

function Descendants(pid) {
  const out = [];
  for (const child of Children(pid)) out.push(child, ...Descendants(child));
  return out;
}

// Ticks of each counted thread or process by key, for one sample.
function Sample(root, { withRoot }) {
  const ticks = new Map();
  for (const pid of Descendants(root)) {
    const s = Stat(`/proc/${pid}/stat`);
    if (s) ticks.set(`${pid}`, { ...s, counted: true });
  }
  if (withRoot) {
    const own = Stat(`/proc/${root}/stat`)?.name;
    for (const tid of readdirSync(`/proc/${root}/task`)) {
      const s = Stat(`/proc/${root}/task/${tid}/stat`);
      // The UI thread, and the threads GTK and WebKit name; the audio and MIDI libraries' keep
      // the program's name.
      if (s) ticks.set(`${root}/${tid}`, { ...s, counted: Number(tid) === root || s.name !== own });
    }
  }
  return ticks;
}

// Percent of one core over `seconds`: counted, and left out.
async function Measure(root, options) {
  const before = Sample(root, options);
  const t0 = process.hrtime.bigint();
  await sleep(kSeconds);
  const after = Sample(root, options);
  const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
  let counted = 0;
  let left = 0;
  const byName = new Map();
  for (const [key, s] of after) {
    const delta = s.ticks - (before.get(key)?.ticks ?? 0);
    if (s.counted) counted += delta;
    else left += delta;
    if (s.counted) byName.set(s.name, (byName.get(s.name) ?? 0) + delta);
  }
  const percent = (ticks) => (100 * ticks) / kTicksPerSecond / elapsed;
  if (kDetail) console.error(`  ${[...byName].map(([name, ticks]) => `${name} ${percent(ticks).toFixed(1)} %`).join(', ')}`);
  return { percent: percent(counted), leftOut: percent(left) };
}

// ---- Servers --------------------------------------------------------------------------------------
function StartXvfb() {
  return new Promise((resolve, reject) => {
    // -noreset: a server that resets when its last client leaves drops the connections being set
    // up then (an application starting as the one before it closes).
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    x.stdio[3].once('data', (d) => resolve({ process: x, display: `:${d.toString().trim()}` }));
    x.once('error', reject);
  });
}

async function StartJack(env) {
  if (!have('jackd')) return null;
  const name = `hlv-bench-${process.pid}`;
  const jack = spawn('jackd', ['--no-realtime', '-n', name, '-d', 'dummy', '-r', '48000', '-p', '256'], { stdio: 'ignore' });
  const jackEnv = { ...env, JACK_DEFAULT_SERVER: name, JACK_NO_START_SERVER: '1' };
  for (let i = 0; i < 100; ++i) {
    if (spawnSync(path.join(newBuild, 'tools/jack-ports/jack-ports'), [], { env: jackEnv }).status === 0) return { process: jack, env: jackEnv };
    await sleep(0.1);
  }
  jack.kill();
  return null;
}

// A fresh home for one start: no settings, library or window state of earlier ones.
function FreshHome(env) {
  const home = mkdtempSync(path.join(tmpdir(), 'hlv-bench-home-'));
  return { home, env: { ...env, HOME: home, XDG_CONFIG_HOME: `${home}/config`, XDG_DATA_HOME: `${home}/data`, TMPDIR: home } };
}

async function Exit(child, timeoutSeconds = 10) {
  if (child.exitCode !== null) return;
  await Promise.race([new Promise((resolve) => child.once('exit', resolve)), sleep(timeoutSeconds)]);
  if (child.exitCode === null) child.kill('SIGKILL');
}

// ---- The test host --------------------------------------------------------------------------------
class TestHost {
  constructor(bundle, env, options = []) {
    this.child = spawn(path.join(newBuild, 'tools/vst3-host/vst3-editor-host'), [...options, bundle], { env, stdio: ['pipe', 'pipe', 'ignore'] });
    this.lines = [];
    this.waiting = [];
    let buffer = '';
    this.child.stdout.on('data', (d) => {
      buffer += d.toString();
      for (let nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n')) {
        const line = JSON.parse(buffer.slice(0, nl));
        buffer = buffer.slice(nl + 1);
        const next = this.waiting.shift();
        if (next) next(line);
        else this.lines.push(line);
      }
    });
  }
  Line() {
    return this.lines.length ? Promise.resolve(this.lines.shift()) : new Promise((resolve) => this.waiting.push(resolve));
  }
  Call(command) {
    this.child.stdin.write(`${command}\n`);
    return this.Line();
  }
}

// Sets the automated parameters from the host's side every kAutomationMs until `done` resolves,
// through `path`: slow sweeps, as drawn automation lines give (the cutoff between 200 Hz and
// 3.2 kHz), each parameter on a phase of its own.
async function Automate(host, done, { params, path }) {
  let finished = false;
  done.then(() => (finished = true));
  const start = Date.now();
  for (let k = 0; !finished; ++k) {
    for (const [n, id] of params.entries()) {
      if (id === kAutomatedParam) {
        const hz = 200 + 3000 * (0.5 + 0.5 * Math.sin(k / 50));
        await host.Call(`param ${id} ${hz.toFixed(1)} ${path}`);
      } else {
        await host.Call(`norm ${id} ${(0.5 + 0.4 * Math.sin(k / 50 + n)).toFixed(6)} ${path}`);
      }
    }
    await sleep(Math.max(0, start + (k + 1) * kAutomationMs - Date.now()) / 1000);
  }
}

// The measurement, with the host automating throughout when asked.
async function MeasureHost(host, automate) {
  const measured = Measure(host.child.pid, { withRoot: false });
  if (automate) await Automate(host, measured, automate);
  return measured;
}

// The oscilloscope shown in place of the effect chain, as the page stores it.
function ShowScope(home) {
  mkdirSync(`${home}/config/Halvora`, { recursive: true });
  writeFileSync(`${home}/config/Halvora/preferences.json`, JSON.stringify({ scope: { view: 'scope' } }));
}

async function HostCase(build, env, { tremolo = false, automate = null, scope = false, silent = false, hidden = true }) {
  const { home, env: homeEnv } = FreshHome(env);
  if (scope) ShowScope(home);
  const host = new TestHost(path.join(build, 'vst3/Halvora.vst3'), homeEnv, silent ? ['--no-note'] : []);
  try {
    const ready = await host.Line();
    if (!ready.ready) throw new Error(`the test host did not start: ${JSON.stringify(ready)}`);
    if (!(await host.Call('open')).ok) throw new Error('the editor did not open');
    // The Upper tone's VCA LFO amount at full: the level swings at the LFO's 5 Hz.
    if (tremolo) await host.Call('param 37 1');
    await sleep(kSettleSeconds);
    const shown = await MeasureHost(host, automate);
    let measuredHidden = null;
    if (hidden) {
      await host.Call('hide');
      await sleep(kHidden);
      measuredHidden = await MeasureHost(host, automate);
    }
    await host.Call('quit');
    await Exit(host.child);
    return { shown, hidden: measuredHidden };
  } finally {
    host.child.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }
}

// ---- The standalone application ------------------------------------------------------------------
// A controller sweeping up and down once a second, as a hand on a knob, until `done` resolves.
async function TurnController(ports, env, done) {
  let finished = false;
  done.then(() => (finished = true));
  const perRun = 500; // messages a sender sends (5 s)
  for (let k = 0; !finished; k += perRun) {
    const bytes = [];
    for (let i = 0; i < perRun; ++i) bytes.push(176, kLearnedCc, Math.round(63.5 + 63.5 * Math.sin((2 * Math.PI * (k + i)) / 100)));
    const sender = spawn(ports, ['--send', 'Halvora:MIDI In', '--every', String(kCcEveryMs), ...bytes.map(String)], { env, stdio: 'ignore' });
    await Promise.race([new Promise((resolve) => sender.once('exit', resolve)), done]);
    sender.kill();
  }
}

async function StandaloneCase(build, env, jack, { scope = false, controller = false, hidden = true } = {}) {
  const { home, env: homeEnv } = FreshHome(jack ? jack.env : env);
  // The effect-chain panel turned to the oscilloscope, as the page stores it.
  if (scope) ShowScope(home);
  // The controller learned on the cutoff, as the default map keeps it.
  if (controller) {
    mkdirSync(`${home}/config/Halvora`, { recursive: true });
    writeFileSync(
      `${home}/config/Halvora/default-midi-map.hvm`,
      JSON.stringify({ format: 'com.halvora.midi-map', assignments: [{ cc: kLearnedCc, paramIdx: kAutomatedParam }] }),
    );
  }
  const ports = path.join(newBuild, 'tools/jack-ports/jack-ports');
  const app = spawn(path.join(build, 'app/halvora'), jack ? [] : ['--no-io'], { env: homeEnv, stdio: 'ignore' });
  try {
    if (jack) {
      let found = false;
      for (let i = 0; i < 200 && !found; ++i) {
        found = spawnSync(ports, [], { env: homeEnv }).stdout.toString().includes('Halvora:MIDI In');
        if (!found) await sleep(0.1);
      }
      if (!found) throw new Error('the application opened no MIDI input on the JACK server');
      spawnSync(ports, ['--send', 'Halvora:MIDI In', '144', '60', '100'], { env: homeEnv });
    }
    await sleep(kSettleSeconds);
    const shownMeasure = Measure(app.pid, { withRoot: true });
    if (controller) await TurnController(ports, homeEnv, shownMeasure);
    const shown = await shownMeasure;
    let measuredHidden = null;
    if (hidden) {
      const windows = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)], { env: homeEnv })
        .stdout.toString().split('\n').filter(Boolean);
      for (const w of windows) spawnSync('xdotool', ['windowunmap', w], { env: homeEnv });
      await sleep(kHidden);
      measuredHidden = await Measure(app.pid, { withRoot: true });
    }
    app.kill('SIGTERM');
    await Exit(app);
    return { shown, hidden: measuredHidden };
  } finally {
    app.kill('SIGKILL');
    rmSync(home, { recursive: true, force: true });
  }
}

// ---- The run --------------------------------------------------------------------------------------
const builds = oldBuild ? [['old', path.resolve(oldBuild)], ['new', newBuild]] : [['new', newBuild]];
for (const [, dir] of builds) {
  for (const part of ['vst3/Halvora.vst3', 'app/halvora']) {
    if (!existsSync(path.join(dir, part))) throw new Error(`${dir} has no ${part}`);
  }
}
for (const program of ['Xvfb', 'xdotool']) if (!have(program)) throw new Error(`${program} is needed`);

const xvfb = await StartXvfb();
const env = { ...process.env, DISPLAY: xvfb.display, GDK_BACKEND: 'x11', WAYLAND_DISPLAY: '' };
const jack = await StartJack(env);
const results = new Map(); // row -> build -> [percent...]
const Note = (row, name, value) => {
  if (!results.has(row)) results.set(row, new Map());
  const byBuild = results.get(row);
  if (!byBuild.has(name)) byBuild.set(name, []);
  byBuild.get(name).push(value);
};
const standaloneLabel = jack ? 'standalone, held note through JACK' : 'standalone, --no-io (no jackd)';
let leftOut = 0;
try {
  for (let round = 0; round < kRounds; ++round) {
    // Alternate which build goes first, so a drift of the machine's load falls on both.
    const order = round % 2 === 0 ? builds : [...builds].reverse();
    for (const [name, dir] of order) {
      if (kCases.has('held')) {
        const host = await HostCase(dir, env, {});
        Note('test host, held note, shown', name, host.shown.percent);
        Note('test host, held note, hidden', name, host.hidden.percent);
      }
      if (kCases.has('tremolo')) {
        const moving = await HostCase(dir, env, { tremolo: true });
        Note('test host, tremolo (meters moving), shown', name, moving.shown.percent);
      }
      if (kCases.has('automation')) {
        for (const via of kAutomationPaths) {
          const automated = await HostCase(dir, env, { automate: { params: [kAutomatedParam], path: via } });
          Note(`test host, cutoff automated every 20 ms (${via}), shown`, name, automated.shown.percent);
          Note(`test host, cutoff automated every 20 ms (${via}), hidden`, name, automated.hidden.percent);
        }
      }
      if (kCases.has('eight')) {
        const eight = await HostCase(dir, env, { automate: { params: [...kShownParams, ...kLowerParams], path: 'both' }, hidden: false });
        Note('test host, 8 parameters every 20 ms (4 shown), shown', name, eight.shown.percent);
      }
      if (kCases.has('lower')) {
        const lower = await HostCase(dir, env, { automate: { params: kLowerParams, path: 'both' }, hidden: false });
        Note('test host, 4 Lower parameters every 20 ms (none shown)', name, lower.shown.percent);
      }
      if (kCases.has('plugin-scope')) {
        const held = await HostCase(dir, env, { scope: true, hidden: false });
        Note('test host, scope shown, held note', name, held.shown.percent);
        const silent = await HostCase(dir, env, { scope: true, silent: true, hidden: false });
        Note('test host, scope shown, nothing sounding', name, silent.shown.percent);
      }
      if (kCases.has('standalone')) {
        const app = await StandaloneCase(dir, env, jack);
        Note(`${standaloneLabel}, shown`, name, app.shown.percent);
        Note(`${standaloneLabel}, minimised`, name, app.hidden.percent);
        leftOut = Math.max(leftOut, app.shown.leftOut);
      }
      if (kCases.has('cc') && jack) {
        const app = await StandaloneCase(dir, env, jack, { controller: true, hidden: false });
        Note(`standalone, held note, CC ${kLearnedCc} on the cutoff 100 times a second, shown`, name, app.shown.percent);
        leftOut = Math.max(leftOut, app.shown.leftOut);
      }
      if (kCases.has('scope')) {
        if (jack) {
          const held = await StandaloneCase(dir, env, jack, { scope: true, hidden: false });
          Note('standalone, held note through JACK, scope shown', name, held.shown.percent);
          leftOut = Math.max(leftOut, held.shown.leftOut);
        }
        const scope = await StandaloneCase(dir, env, null, { scope: true, hidden: false });
        Note('standalone, --no-io, scope shown, nothing sounding', name, scope.shown.percent);
        leftOut = Math.max(leftOut, scope.shown.leftOut);
      }
      console.error(`round ${round + 1}/${kRounds}: ${name} measured`);
    }
  }
} finally {
  jack?.process.kill();
  xvfb.process.kill();
}

const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
const cell = (v) => (v ? `${mean(v).toFixed(1)} %`.padStart(8) + ` (${v.map((x) => x.toFixed(1)).join(', ')})`.padEnd(16) : '');
console.log(`Editor CPU time, % of one core (mean of ${kRounds} runs of ${kSeconds} s; each run in brackets)`);
console.log(`${'case'.padEnd(56)}${builds.map(([name]) => name.padEnd(24)).join('')}`);
for (const [row, byBuild] of results) console.log(`${row.padEnd(56)}${builds.map(([name]) => cell(byBuild.get(name)).padEnd(24)).join('')}`);
console.log(`(left out of the standalone rows: its audio and MIDI threads, up to ${leftOut.toFixed(1)} % of a core)`);
