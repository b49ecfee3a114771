import { describe, expect, it } from 'vitest';
import { PlaceBadge, PlaceBadges, type BadgeRequest, type Blocked, type Rect } from './badge-place';

const size = { w: 24, h: 14 };
const panel: Rect = { x: 0, y: 0, w: 300, h: 200 };

function Overlap(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A fader column 40 wide: caption on top, the thumb's travel, the read-out at the bottom.
function Fader(x: number, readoutW = 30): { request: BadgeRequest; blocked: Blocked[] } {
  const readout = { x: x + (40 - readoutW) / 2, y: 170, w: readoutW, h: 15 };
  return {
    request: { control: { x, y: 20, w: 40, h: 165 }, content: { x, y: 20, w: 40, h: 165 }, panel, readout },
    blocked: [
      { rect: { x: x + 10, y: 20, w: 20, h: 14 } }, // caption
      { rect: { x: x + 8, y: 30, w: 24, h: 138 } }, // thumb travel
    ],
  };
}

describe('learn badge placement', () => {
  it('puts each badge on its own control, clear of text, thumbs and switches, inside the panel', () => {
    const switchColumn: BadgeRequest = { control: { x: 100, y: 20, w: 40, h: 165 }, content: { x: 105, y: 20, w: 30, h: 50 }, panel, readout: null };
    const switchParts: Blocked[] = [{ rect: { x: 110, y: 20, w: 20, h: 14 } }, { rect: { x: 108, y: 38, w: 24, h: 30 } }];
    // A list as tall as its column: only the room right of its labels is free.
    const list: BadgeRequest = { control: { x: 150, y: 20, w: 60, h: 165 }, content: { x: 150, y: 20, w: 60, h: 165 }, panel, readout: null };
    const labels: Blocked[] = [{ rect: { x: 165, y: 20, w: 30, h: 14 } }, ...[0, 1, 2, 3, 4, 5, 6, 7, 8].map((k) => ({ rect: { x: 150, y: 36 + 16 * k, w: 30, h: 15 } }))];
    const cases: [string, BadgeRequest, Blocked[], Rect][] = [
      ['a fader: in its read-out\'s place', Fader(0).request, Fader(0).blocked, { x: 5, y: 170, w: 30, h: 15 }],
      ['a narrow read-out: widened about its centre', Fader(0, 16).request, Fader(0, 16).blocked, { x: 8, y: 170, w: 24, h: 15 }],
      ['a switch: just under its button, centred', switchColumn, switchParts, { x: 108, y: 72, w: 24, h: 14 }],
      ['a full list: beside its labels, in its own column', list, labels, { x: 181, y: 171, w: 24, h: 14 }],
      [
        'a column at the panel\'s edge: the badge stays inside',
        { control: { x: 280, y: 20, w: 20, h: 40 }, content: { x: 280, y: 20, w: 20, h: 40 }, panel, readout: null },
        [],
        { x: 276, y: 46, w: 24, h: 14 },
      ],
    ];
    for (const [name, request, blocked, expected] of cases) {
      const badge = PlaceBadge(request, 0, blocked, size);
      expect(badge, name).toEqual(expected);
      for (const b of blocked) expect(Overlap(badge, b.rect), `${name}: covers ${JSON.stringify(b.rect)}`).toBe(false);
    }
  });

  it('never covers the thumb of the fader beside it, nor another badge', () => {
    // Narrow columns side by side (an envelope's A D S R): read-outs narrower than a badge.
    const faders = [0, 26, 52, 78].map((x) => {
      const f = Fader(x, 20);
      return { request: { ...f.request, control: { ...f.request.control, w: 26 } }, blocked: f.blocked };
    });
    const badges = PlaceBadges(
      faders.map((f) => f.request),
      faders.flatMap((f) => f.blocked),
      size,
    );
    for (let i = 0; i < badges.length; i++) {
      for (const f of faders) for (const b of f.blocked) expect(Overlap(badges[i], b.rect), `badge ${i}`).toBe(false);
      for (let j = i + 1; j < badges.length; j++) expect(Overlap(badges[i], badges[j]), `badges ${i} and ${j}`).toBe(false);
    }
  });

  it('puts the badges of a slot tile\'s dot and name under the tile, each under its own part', () => {
    // The dot and the name fill the tile: a badge in the name's free end read as part of the name.
    const tile: Rect = { x: 50, y: 20, w: 100, h: 24 };
    const dot: Rect = { x: 52, y: 23, w: 16, h: 18 };
    const name: Rect = { x: 68, y: 23, w: 64, h: 18 };
    const requests = [dot, name].map((part) => ({ control: part, content: part, panel, readout: null, cell: tile }));
    const badges = PlaceBadges(requests, [{ rect: tile, gap: 0 }], { w: 36, h: 14 });
    expect(badges).toEqual([
      { x: 42, y: 44, w: 36, h: 14 },
      { x: 82, y: 44, w: 36, h: 14 },
    ]);
    for (const badge of badges) expect(Overlap(badge, tile)).toBe(false);
  });

  it('covers the least where nothing is free', () => {
    const tiny: BadgeRequest = { control: { x: 10, y: 10, w: 10, h: 10 }, content: { x: 10, y: 10, w: 10, h: 10 }, panel: { x: 0, y: 0, w: 40, h: 30 }, readout: null };
    const badge = PlaceBadge(tiny, 0, [{ rect: { x: 0, y: 0, w: 40, h: 20 } }], size);
    expect(badge.y).toBe(16);
  });
});
