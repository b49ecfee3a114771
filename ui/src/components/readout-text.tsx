// The text of a read-out, drawn so that a moving value lays out nothing but itself. The box takes
// its width from an invisible copy of the text with every digit a 0 (its "data-size": digits are
// tabular, so the copy is as wide as the text), which changes only when the text's shape does
// ("999 Hz" to "1.00 kHz"); the text itself sits over the box in a layer of its own size.
export const kReadoutSizeAttribute = 'data-size';

/** The invisible copy that sizes a read-out showing `text`. */
export function ReadoutSize(text: string): string {
  return text.replace(/[0-9]/g, '0');
}

/** How long a moving read-out keeps the widest box it needed before it fits its text again (ms). */
export const kReadoutSettleMs = 400;
const settles = new WeakMap<Element, ReturnType<typeof setTimeout>>();

/**
 * Sizes the box of a read-out whose value is moving. A box that changes width lays out its panel
 * and fits its text again, which costs a frame several times what the new text does: a cutoff
 * swept by a hand on a knob crosses "999 Hz" and "1.00 kHz" several times a second. So the box
 * only grows while the value moves, and fits its text again once the value rests.
 */
export function SizeMovingReadout(box: Element, text: string): void {
  const size = ReadoutSize(text);
  const held = box.getAttribute(kReadoutSizeAttribute) ?? '';
  const settle = settles.get(box);
  if (settle !== undefined) clearTimeout(settle);
  settles.delete(box);
  if (size === held) return;
  if (size.length > held.length) {
    box.setAttribute(kReadoutSizeAttribute, size);
    return;
  }
  settles.set(
    box,
    setTimeout(() => {
      settles.delete(box);
      if (box.isConnected) box.setAttribute(kReadoutSizeAttribute, size);
    }, kReadoutSettleMs),
  );
}

export function ReadoutText({ text }: { text: string }) {
  return (
    <span className="hlv-readout-text" data-fit-ignore="">
      {text}
    </span>
  );
}
