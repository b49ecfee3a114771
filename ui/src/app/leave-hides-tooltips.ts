// Tooltips fade out when the pointer leaves their control; when it leaves the page they go at
// once, so that a picture taken right after (the host drops the page's hover before each
// picture) shows none. Only the tooltips open at that moment are hidden: one that opens later
// (from the keyboard, with the pointer still outside) shows as usual.
export const kDroppedAttribute = 'data-dropped';
const kPopperSelector = '.MuiTooltip-popper';

export function InstallLeaveHidesTooltips(doc: Document): () => void {
  // A mouseout without a related target leaves the page.
  const onOut = (e: MouseEvent) => {
    if (e.relatedTarget !== null) return;
    for (const popper of doc.querySelectorAll(kPopperSelector)) popper.setAttribute(kDroppedAttribute, '');
  };
  // Back over the page: a tooltip still fading may open again over its control.
  const onOver = () => {
    for (const popper of doc.querySelectorAll(`${kPopperSelector}[${kDroppedAttribute}]`)) popper.removeAttribute(kDroppedAttribute);
  };
  doc.addEventListener('mouseout', onOut);
  doc.addEventListener('mouseover', onOver);
  return () => {
    doc.removeEventListener('mouseout', onOut);
    doc.removeEventListener('mouseover', onOver);
  };
}
