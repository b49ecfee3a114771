// A module of the panels: a title strip (with the module's copy and paste icons when it has a
// clipboard kind) over its controls. It registers under its signal-flow identifier, on the
// side of its tone panel (or the edited side outside one).
import type { CSSProperties, ReactNode } from 'react';
import Tooltip from '@mui/material/Tooltip';
import type { ModuleName } from '../params/module-kinds';
import type { HintTarget } from '../texts';
import { useRegisteredModulePanel } from './control-registry';
import { HintCaption } from './hint-caption';
import { Icon } from './icons';
import { useToneSide } from './tone-side';
import { useModuleClipboard } from './use-module-clipboard';
import { useText } from './use-text';

export interface ModulePanelProps {
  title: string;
  hint?: HintTarget;
  /** The clipboard kind of the module (copy and paste icons); none without. */
  module?: ModuleName;
  /** The module's name in the signal flow ("vcf"); the side is added. */
  flow?: string;
  /** Share of the row's width. */
  grow?: number;
  stacked?: boolean;
  style?: CSSProperties;
  children: ReactNode;
}

function ClipboardIcons({ module, title }: { module: ModuleName; title: string }) {
  const t = useText();
  const side = useToneSide();
  const { copy, paste, copyState, pasteState } = useModuleClipboard(module, side);
  return (
    <span className="hlv-clip-icons">
      <Tooltip title={t('moduleParamsCopy')}>
        <button
          type="button"
          className={`hlv-icon-button${copyState === 'ok' ? ' hlv-ok' : ''}`}
          aria-label={`${t('moduleParamsCopy')}: ${title}`}
          data-testid={`copy-${module}`}
          data-state={copyState}
          onClick={() => void copy()}
        >
          <Icon name="copy" />
        </button>
      </Tooltip>
      <Tooltip title={t('moduleParamsPaste')}>
        <button
          type="button"
          className={`hlv-icon-button${pasteState === 'ok' ? ' hlv-ok' : pasteState === 'fail' ? ' hlv-fail' : ''}`}
          aria-label={`${t('moduleParamsPaste')}: ${title}`}
          data-testid={`paste-${module}`}
          data-state={pasteState}
          onClick={() => void paste()}
        >
          <Icon name="paste" />
        </button>
      </Tooltip>
    </span>
  );
}

export function ModulePanel({ title, hint, module, flow, grow = 1, stacked, style, children }: ModulePanelProps) {
  const side = useToneSide();
  const flowId = flow ? `${side}:${flow}` : null;
  const register = useRegisteredModulePanel<HTMLElement>(flowId);
  return (
    <section
      ref={register}
      className="hlv-module"
      aria-label={title}
      data-flow-module={flowId ?? undefined}
      data-testid={flowId ? `module-${flowId}` : `module-${title}`}
      style={{ flex: `${grow} 1 0`, ...style }}
    >
      <div className="hlv-module-title">
        <span className="hlv-title-text">{hint !== undefined ? <HintCaption hint={hint}>{title}</HintCaption> : title}</span>
        {module && <ClipboardIcons module={module} title={title} />}
      </div>
      <div className={`hlv-module-body${stacked ? ' hlv-stacked' : ''}`}>{children}</div>
    </section>
  );
}

/** A labelled group of controls inside a module (CROSS MOD inside VCO-1). */
export function ControlGroup({ title, children, grow = 1 }: { title: string; children: ReactNode; grow?: number }) {
  return (
    <div className="hlv-group" role="group" aria-label={title} style={{ flex: `${grow} 1 0` }}>
      <div className="hlv-group-title">{title}</div>
      <div className="hlv-group-body">{children}</div>
    </div>
  );
}
