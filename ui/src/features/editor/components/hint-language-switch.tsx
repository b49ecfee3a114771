// The header's "HINT" switch between English and Japanese hints, tooltips and dialogs; the
// effect variant stands it on end beside its panel.
import { HintCaption } from '../../../components/hint-caption';
import { useUiPrefsStore } from '../../../stores/ui-prefs-store';
import type { Lang } from '../../../texts';

export function HintLanguageSwitch({ vertical = false }: { vertical?: boolean }) {
  const lang = useUiPrefsStore((s) => s.lang);
  const setLang = useUiPrefsStore((s) => s.setLang);
  return (
    <div className={`hlv-lang${vertical ? ' hlv-vertical' : ''}`} data-testid="hint-language">
      <span className="hlv-lang-caption">
        <HintCaption hint="hintLanguage">HINT</HintCaption>
      </span>
      <div role="radiogroup" aria-label="Hint language" className="hlv-lang-choices">
        {(['en', 'ja'] as Lang[]).map((l) => (
          <button
            key={l}
            type="button"
            role="radio"
            aria-checked={lang === l}
            aria-label={l.toUpperCase()}
            className="hlv-lang-choice"
            onClick={() => setLang(l)}
          >
            {l.toUpperCase()}
          </button>
        ))}
      </div>
    </div>
  );
}
