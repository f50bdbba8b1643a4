// Buttons, labelled fields and check boxes: the plain controls every screen uses.
import { useEffect, useRef, type ButtonHTMLAttributes, type InputHTMLAttributes, type ReactNode, type Ref } from "react";

export type ButtonVariant = "primary" | "secondary" | "outline" | "ghost" | "danger" | "link";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: "md" | "sm";
  /** An icon-only square button. */
  icon?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

/** A button of type button: classes `button`, `button--{variant}`, then size, icon and `className`. */
export function Button({ variant = "ghost", size = "md", icon, className, ...rest }: ButtonProps) {
  const classes = ["button", `button--${variant}`];
  if (size === "sm") classes.push("button--sm");
  if (icon) classes.push("button--icon");
  if (className) classes.push(className);
  return <button type="button" {...rest} className={classes.join(" ")} />;
}

export interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label?: ReactNode;
  hint?: ReactNode;
  ref?: Ref<HTMLInputElement>;
}

/** A label holding its text, the input and a hint; clicking the label focuses the input. */
export function Field({ label, hint, className, ...input }: FieldProps) {
  return (
    <label className="field">
      {label !== undefined && <span className="field__label">{label}</span>}
      <input {...input} className={className ? `input ${className}` : "input"} />
      {hint !== undefined && <span className="field__hint">{hint}</span>}
    </label>
  );
}

export interface CheckboxProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: string;
  /** Shown only while `checked` is false. */
  indeterminate?: boolean;
  disabled?: boolean;
}

/** A check box drawn by the style sheet; its click never reaches the row around it. */
export function Checkbox({ checked, onChange, label, indeterminate = false, disabled }: CheckboxProps) {
  const input = useRef<HTMLInputElement>(null);
  const mixed = indeterminate && !checked;
  useEffect(() => {
    if (input.current) input.current.indeterminate = mixed;
  }, [mixed]);
  return (
    <input
      ref={input}
      type="checkbox"
      className="checkbox"
      checked={checked}
      aria-label={label}
      disabled={disabled}
      onChange={(e) => onChange(e.target.checked)}
      onClick={(e) => e.stopPropagation()}
    />
  );
}
