// Money as the screens show it. Amounts arrive as signed whole cents or as the
// core's money text ("-", whole units, ".", two digits of cents). Arithmetic on
// cents is done on BigInt, so a value is written exactly as it came: a number
// beyond 2^53 has already lost its low digits in the JSON parse, but what is
// left is never rounded a second time by a division in floating point, and a
// bigint is written exactly across the whole 64-bit range.

const MONEY_TEXT = /^(-?)(\d+)(\.\d{2})$/;

/** Puts "," between each group of three digits of the whole part; any text that is not money text comes back unchanged. */
export function groupThousands(text: string): string {
  const match = MONEY_TEXT.exec(text.trim());
  if (!match) return text;
  const [, sign, whole, cents] = match;
  return sign + whole.replace(/\B(?=(\d{3})+(?!\d))/g, ",") + cents;
}

/**
 * Signed cents as money text with grouped thousands: -123456 gives -1,234.56.
 * A number that is not finite has no money text and gives "".
 */
export function moneyText(cents: number | bigint): string {
  let value: bigint;
  if (typeof cents === "bigint") value = cents;
  else if (Number.isFinite(cents)) value = BigInt(Math.trunc(cents));
  else return "";
  const negative = value < 0n;
  const magnitude = negative ? -value : value;
  const whole = magnitude / 100n;
  const rest = (magnitude % 100n).toString().padStart(2, "0");
  return groupThousands(`${negative ? "-" : ""}${whole}.${rest}`);
}
