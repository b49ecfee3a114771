// The few icons of the panels, drawn inline (no icon font or package is loaded).
const kIcons = {
  copy: 'M9 2H3.5A1.5 1.5 0 0 0 2 3.5V11h1.6V3.6H9zM11.5 4.8h-5A1.5 1.5 0 0 0 5 6.3v6.2A1.5 1.5 0 0 0 6.5 14h5a1.5 1.5 0 0 0 1.5-1.5V6.3a1.5 1.5 0 0 0-1.5-1.5zm0 7.7h-5V6.3h5z',
  paste: 'M11.5 2.5H10a2 2 0 0 0-4 0H4.5A1.5 1.5 0 0 0 3 4v8.5A1.5 1.5 0 0 0 4.5 14h7a1.5 1.5 0 0 0 1.5-1.5V4a1.5 1.5 0 0 0-1.5-1.5zM8 1.8a.7.7 0 1 1 0 1.4.7.7 0 0 1 0-1.4zm3.5 10.7h-7V4H6v1.5h4V4h1.5z',
  flow: 'M1.5 4h4v3h-4zM10.5 9h4v3h-4zM5.5 5.5h2.5v5h2.5M8.8 9l1.7 1.5-1.7 1.5',
  help: 'M8 1a7 7 0 1 0 0 14A7 7 0 0 0 8 1zm.8 11.2H7.2v-1.6h1.6zm1.5-5.3c-.4.6-1 .9-1.3 1.2-.3.3-.4.6-.4 1.1H7.2c0-.9.2-1.4.8-1.9.4-.4.9-.6 1-1 .2-.5-.1-1.2-1-1.2-.8 0-1.2.6-1.2 1.2H5.3C5.3 4.8 6.4 4 8 4c1.9 0 2.9 1.5 2.3 2.9z',
  // A five-pin DIN socket.
  midi: 'M8 1a7 7 0 1 0 0 14A7 7 0 0 0 8 1zm0 1.6a5.4 5.4 0 1 1 0 10.8A5.4 5.4 0 0 1 8 2.6zM7.1 3.6h1.8v1.4H7.1zM4.4 6.2a.9.9 0 1 0 0 1.8.9.9 0 0 0 0-1.8zm7.2 0a.9.9 0 1 0 0 1.8.9.9 0 0 0 0-1.8zM5.3 9.6a.9.9 0 1 0 0 1.8.9.9 0 0 0 0-1.8zm5.4 0a.9.9 0 1 0 0 1.8.9.9 0 0 0 0-1.8zM8 7.1a.9.9 0 1 0 0 1.8.9.9 0 0 0 0-1.8z',
} as const;

export type IconName = keyof typeof kIcons;

export function Icon({ name }: { name: IconName }) {
  const stroke = name === 'flow';
  return (
    <svg viewBox="0 0 16 16" aria-hidden="true">
      <path
        d={kIcons[name]}
        fill={stroke ? 'none' : 'currentColor'}
        stroke={stroke ? 'currentColor' : 'none'}
        strokeWidth={stroke ? 1.4 : 0}
        strokeLinejoin="round"
      />
    </svg>
  );
}
