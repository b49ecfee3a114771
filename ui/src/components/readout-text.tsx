// The text of a read-out, drawn so that a moving value lays out nothing but itself. The box takes
// its width from an invisible copy of the text with every digit a 0 (its "data-size": digits are
// tabular, so the copy is as wide as the text), which changes only when the text's shape does
// ("999 Hz" to "1.00 kHz"); the text itself sits over the box in a layer of its own size.
export const kReadoutSizeAttribute = 'data-size';

/** The invisible copy that sizes a read-out showing `text`. */
export function ReadoutSize(text: string): string {
  return text.replace(/[0-9]/g, '0');
}

export function ReadoutText({ text }: { text: string }) {
  return (
    <span className="hlv-readout-text" data-fit-ignore="">
      {text}
    </span>
  );
}
