// The dialog of the dialog store: title, content (text with its line breaks, or a view), an
// optional input checked as it changes, and up to three buttons. Enter confirms the primary
// button; dismissing resolves with null.
import { useState, type KeyboardEvent } from 'react';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { ButtonOf, InputProblem, useDialogStore, type DialogButton, type DialogOptions } from '../stores/dialog-store';

const kDefaultPrimary: DialogButton = { text: 'OK', variant: 'contained' };

export function AppDialog() {
  const { isOpen, options, seq, handleClose } = useDialogStore();
  if (!options) return null;
  // A new key per dialog starts its input afresh.
  return <DialogFrame key={seq} isOpen={isOpen} options={options} handleClose={handleClose} />;
}

interface FrameProps {
  isOpen: boolean;
  options: DialogOptions;
  handleClose(result: string | null): void;
}

function DialogFrame({ isOpen, options, handleClose }: FrameProps) {
  const [text, setText] = useState(options.input?.defaultValue ?? '');
  const [problem, setProblem] = useState<string | null>(null);
  const [touched, setTouched] = useState(false);
  const primary = ButtonOf(options.primaryButton) ?? kDefaultPrimary;
  const others = [ButtonOf(options.tertiaryButton), ButtonOf(options.secondaryButton)].filter(
    (b): b is DialogButton => b !== null,
  );
  const input = options.input;

  const choose = (button: DialogButton, isPrimary: boolean) => {
    if (input && isPrimary) {
      const p = InputProblem(input, text);
      setTouched(true);
      setProblem(p);
      if (p === null) handleClose(text);
      return;
    }
    handleClose(button.text);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      choose(primary, true);
    }
  };

  return (
    <Dialog open={isOpen} onClose={() => handleClose(null)} onKeyDown={onKeyDown} data-testid="app-dialog" maxWidth="sm" fullWidth>
      <DialogTitle>{options.title}</DialogTitle>
      <DialogContent>
        {typeof options.content === 'string' ? (
          <Typography variant="body2" sx={{ whiteSpace: 'pre-wrap' }}>
            {options.content}
          </Typography>
        ) : (
          options.content
        )}
        {input && (
          <TextField
            className="block-host-shortcuts"
            autoFocus
            fullWidth
            margin="dense"
            value={text}
            label={input.label}
            placeholder={input.placeholder}
            type={input.type}
            error={touched && problem !== null}
            helperText={(touched && problem) || input.helperText}
            onChange={(e) => {
              setText(e.target.value);
              if (touched) setProblem(InputProblem(input, e.target.value));
            }}
          />
        )}
      </DialogContent>
      <DialogActions>
        {others.map((b) => (
          <Button key={b.text} color={b.color} variant={b.variant ?? 'text'} onClick={() => choose(b, false)}>
            {b.text}
          </Button>
        ))}
        <Button color={primary.color} variant={primary.variant ?? 'contained'} onClick={() => choose(primary, true)}>
          {primary.text}
        </Button>
      </DialogActions>
    </Dialog>
  );
}
