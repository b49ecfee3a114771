// Builds the editor's notices of the components it is made of, at build time: the npm packages
// of the lock file that end up in the page (with their licence files), and the native libraries
// the deliverables link (version, copyright and licence from the system's package records).
// A Vite plugin serves them as the module "virtual:hlv-licenses".
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

const kVirtualId = 'virtual:hlv-licenses';
const kResolvedId = '\0' + kVirtualId;
const kPlaceholder = '__HLV_LICENSES_JSON__';
const kLicenseFile = /^(licen[cs]e|copying)(\.(md|txt|markdown))?$/i;

/** Packages of the lock file that are not development tools, by their path in the lock file. */
export function LockPackages(lockText) {
  const lock = JSON.parse(lockText);
  const out = new Map();
  for (const [key, entry] of Object.entries(lock.packages ?? {})) {
    if (!key.startsWith('node_modules/') || entry.dev) continue;
    const name = key.slice(key.lastIndexOf('node_modules/') + 'node_modules/'.length);
    out.set(key, { name, version: entry.version ?? '', license: entry.license ?? 'UNKNOWN' });
  }
  return out;
}

/** The lock-file path of the package a bundled module's file belongs to, or null. */
export function PackagePathOfModule(id) {
  const file = id.replace(/\\/g, '/');
  const first = file.indexOf('/node_modules/');
  if (first < 0) return null;
  const parts = file.slice(first + 1).split('/');
  const out = [];
  for (let k = 0; k < parts.length; k++) {
    if (parts[k] !== 'node_modules') break;
    const scoped = parts[k + 1]?.startsWith('@');
    out.push('node_modules', ...(scoped ? [parts[k + 1], parts[k + 2]] : [parts[k + 1]]));
    k += scoped ? 2 : 1;
  }
  return out.join('/');
}

function LicenseText(dir) {
  if (!existsSync(dir)) return '';
  const file = readdirSync(dir).find((f) => kLicenseFile.test(f));
  return file ? readFileSync(path.join(dir, file), 'utf8').trim() : '';
}

export function NpmNotices(uiDir, lockText, lockPaths) {
  const packages = LockPackages(lockText);
  const seen = new Set();
  const out = [];
  for (const key of [...lockPaths].sort()) {
    const p = packages.get(key);
    if (!p || seen.has(`${p.name}@${p.version}`)) continue;
    seen.add(`${p.name}@${p.version}`);
    out.push({ name: p.name, version: p.version, license: p.license, text: LicenseText(path.join(uiDir, key)) });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name));
}

/** The stanzas of a machine-readable Debian copyright file: [{Files, Copyright, License, body}]. */
export function CopyrightStanzas(text) {
  const stanzas = [];
  for (const block of text.split(/\n\s*\n/)) {
    const fields = {};
    let current = null;
    for (const line of block.split('\n')) {
      const m = /^([A-Za-z-]+):\s?(.*)$/.exec(line);
      if (m) {
        current = m[1];
        fields[current] = m[2];
      } else if (current && /^\s/.test(line)) {
        fields[current] += '\n' + line.trim().replace(/^\.$/, '');
      }
    }
    if (Object.keys(fields).length > 0) stanzas.push(fields);
  }
  return stanzas;
}

function DpkgVersion(pkg) {
  try {
    return execFileSync('dpkg-query', ['-W', '-f=${Version}', pkg], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

/**
 * The native libraries' notices: version, the copyright and licence of the files the program
 * uses, the licence's own text from the copyright file; standard licences named there (GPL,
 * LGPL) are given once each in `texts`.
 */
export function NativeNotices(libraries, docRoot = '/usr/share/doc', licenseRoot = '/usr/share/common-licenses') {
  const texts = {};
  const notices = libraries.map((lib) => {
    const file = path.join(docRoot, lib.debianPackage, 'copyright');
    const stanzas = existsSync(file) ? CopyrightStanzas(readFileSync(file, 'utf8')) : [];
    const files = stanzas.find((s) => s.Files !== undefined && s.Files.split(/\s+/).includes(lib.files));
    const licenseField = files?.License ?? '';
    const license = licenseField.split('\n')[0].trim();
    const own = [];
    if (licenseField.includes('\n')) own.push(licenseField.slice(licenseField.indexOf('\n') + 1).trim());
    for (const part of license.split(/\s+(?:and|or)\s+/).filter(Boolean)) {
      const paragraph = stanzas.find((s) => s.Files === undefined && s.License?.split('\n')[0].trim() === part);
      if (paragraph && paragraph.License.includes('\n')) own.push(paragraph.License.slice(paragraph.License.indexOf('\n') + 1).trim());
      const common = part.replace(/\+$/, '');
      const commonFile = path.join(licenseRoot, common);
      if (/^L?GPL-/.test(common) && existsSync(commonFile) && !texts[common]) texts[common] = readFileSync(commonFile, 'utf8').trim();
    }
    return {
      name: lib.name,
      version: DpkgVersion(lib.debianPackage),
      license: license || 'see the package records',
      copyright: (files?.Copyright ?? '').trim(),
      text: [...new Set(own)].join('\n\n'),
      url: lib.url,
    };
  });
  return { notices, texts };
}

/**
 * The Vite plugin: the notices of what the page bundles, filled in once the bundle is known.
 * `alsoBundled`: lock-file paths of packages the page carries other than as modules (fonts).
 */
export function LicensesPlugin(alsoBundled = []) {
  let isBuild = false;
  let uiDir = '.';
  const native = () => NativeNotices(JSON.parse(readFileSync(path.join(uiDir, 'licenses/native-libraries.json'), 'utf8')));
  const collect = (lockPaths) => {
    const { notices, texts } = native();
    return { page: NpmNotices(uiDir, lock(), lockPaths), native: notices, texts };
  };
  const lock = () => readFileSync(path.join(uiDir, 'package-lock.json'), 'utf8');
  return {
    name: 'hlv-licenses',
    enforce: 'pre',
    configResolved(config) {
      uiDir = config.root;
      isBuild = config.command === 'build' && !process.env.VITEST;
    },
    resolveId(id) {
      return id === kVirtualId ? kResolvedId : null;
    },
    load(id) {
      if (id !== kResolvedId) return null;
      if (isBuild) return `export default JSON.parse(${JSON.stringify(kPlaceholder)});`;
      // Development and tests: every runtime package of the lock file.
      return `export default ${JSON.stringify(collect(LockPackages(lock()).keys()))};`;
    },
    generateBundle: {
      order: 'pre',
      handler(_options, bundle) {
        const lockPaths = new Set(alsoBundled);
        for (const chunk of Object.values(bundle)) {
          if (chunk.type !== 'chunk') continue;
          for (const id of chunk.moduleIds ?? Object.keys(chunk.modules ?? {})) {
            const key = PackagePathOfModule(id);
            if (key) lockPaths.add(key);
          }
        }
        const notices = JSON.stringify(collect(lockPaths));
        for (const chunk of Object.values(bundle)) {
          if (chunk.type === 'chunk' && chunk.code.includes(kPlaceholder)) {
            // The placeholder sits in a string literal: the notices become that string's text.
            chunk.code = chunk.code.replace(/(["'`])__HLV_LICENSES_JSON__\1/, () => JSON.stringify(notices));
          }
        }
      },
    },
  };
}
