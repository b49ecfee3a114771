// The page's one typeface, built into the page so that it looks the same on every machine: Noto
// Sans for Latin text and Noto Sans JP for Japanese and the symbols the texts use. Both are
// variable fonts (every weight from one file). Noto Sans JP is cut down at build time to the
// characters the page's sources hold, plus the kana and the full-width forms a user may type, so
// the page stays small; anything else falls back to the system's fonts. A Vite plugin serves the
// @font-face rules, with the fonts as data URLs, as the module "virtual:hlv-fonts".
import { readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import subsetFont from 'subset-font';

const kVirtualId = 'virtual:hlv-fonts';
const kResolvedId = '\0' + kVirtualId;

/** The families the page's styles name, and the packages they come from (for the notices). */
export const kLatinFamily = 'Noto Sans';
export const kJapaneseFamily = 'Noto Sans JP';
export const kFontPackages = ['node_modules/@fontsource-variable/noto-sans', 'node_modules/@fontsource-variable/noto-sans-jp'];

// Latin: the package's own Latin subset, whole (Basic Latin, Latin-1, general punctuation).
const kLatinFiles = ['noto-sans-latin-wght-normal.woff2'];

// Always kept besides the sources' characters: CJK punctuation, hiragana, katakana, the long
// vowel mark and the full-width forms, so that a name typed in Japanese keeps one look.
const kAlwaysJapanese = [
  [0x3000, 0x303f],
  [0x3041, 0x3096],
  [0x3099, 0x30ff],
  [0xff01, 0xff5e],
];

/** The unicode ranges of a package's @font-face rules, by file name: [[from, to], ...]. */
export function UnicodeRangesByFile(cssText) {
  const out = new Map();
  for (const rule of cssText.split('@font-face').slice(1)) {
    const file = /url\(\.\/files\/([^)]+)\)/.exec(rule)?.[1];
    const ranges = /unicode-range:\s*([^;]+);/.exec(rule)?.[1];
    if (!file || !ranges) continue;
    out.set(
      file,
      ranges.split(',').map((r) => {
        const [from, to] = r.trim().replace(/^U\+/i, '').split('-');
        return [parseInt(from, 16), parseInt(to ?? from, 16)];
      }),
    );
  }
  return out;
}

/** Every character above ASCII in the page's sources (tests left out), as code points. */
export function SourceCodePoints(srcDir) {
  const points = new Set();
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const file = path.join(dir, name);
      if (statSync(file).isDirectory()) walk(file);
      else if (/\.(ts|tsx|css)$/.test(name) && !/\.test\.|\.bench\./.test(name)) {
        for (const ch of readFileSync(file, 'utf8')) {
          const cp = ch.codePointAt(0);
          if (cp >= 0x80) points.add(cp);
        }
      }
    }
  };
  walk(srcDir);
  for (const [from, to] of kAlwaysJapanese) for (let cp = from; cp <= to; cp++) points.add(cp);
  return points;
}

function DataUrl(bytes) {
  return `url(data:font/woff2;base64,${Buffer.from(bytes).toString('base64')}) format('woff2')`;
}

function Face(family, src, ranges) {
  const range = ranges ? `\n  unicode-range: ${ranges};` : '';
  return `@font-face {\n  font-family: '${family}';\n  font-style: normal;\n  font-display: block;\n  font-weight: 100 900;\n  src: ${src};${range}\n}\n`;
}

const Hex = (cp) => cp.toString(16).toUpperCase();

/** The @font-face rules of both families, their fonts inlined. */
export async function BuildFontCss(uiDir) {
  const latinDir = path.join(uiDir, kFontPackages[0], 'files');
  const jpDir = path.join(uiDir, kFontPackages[1]);
  const rules = [];
  const latinCss = readFileSync(path.join(uiDir, kFontPackages[0], 'wght.css'), 'utf8');
  const latinRanges = UnicodeRangesByFile(latinCss);
  for (const file of kLatinFiles) {
    const ranges = (latinRanges.get(file) ?? []).map(([a, b]) => (a === b ? `U+${Hex(a)}` : `U+${Hex(a)}-${Hex(b)}`));
    rules.push(Face(kLatinFamily, DataUrl(readFileSync(path.join(latinDir, file))), ranges.join(',')));
  }
  const wanted = SourceCodePoints(path.join(uiDir, 'src'));
  const byFile = UnicodeRangesByFile(readFileSync(path.join(jpDir, 'wght.css'), 'utf8'));
  for (const [file, ranges] of byFile) {
    const points = [...wanted].filter((cp) => ranges.some(([a, b]) => cp >= a && cp <= b)).sort((a, b) => a - b);
    if (points.length === 0) continue;
    const text = String.fromCodePoint(...points);
    const bytes = await subsetFont(readFileSync(path.join(jpDir, 'files', file)), text, {
      targetFormat: 'woff2',
      preserveNameIds: [0, 1, 2, 3, 4, 5, 6, 13, 14],
    });
    rules.push(Face(kJapaneseFamily, DataUrl(bytes), points.map((cp) => `U+${Hex(cp)}`).join(',')));
  }
  return rules.join('\n');
}

/** The Vite plugin: `import 'virtual:hlv-fonts'` adds the rules to the page's styles. */
export function BundledFontsPlugin() {
  let uiDir = '.';
  let css = null;
  return {
    name: 'hlv-fonts',
    enforce: 'pre',
    configResolved(config) {
      uiDir = config.root;
    },
    resolveId(id) {
      return id === kVirtualId ? kResolvedId + '.css' : null;
    },
    async load(id) {
      if (id !== kResolvedId + '.css') return null;
      // Tests in jsdom draw nothing: no fonts there.
      if (process.env.VITEST) return '';
      css ??= await BuildFontCss(uiDir);
      return css;
    },
  };
}
