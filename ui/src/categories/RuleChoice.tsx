// The question of rows a rule already catches: follow the rule, or set these by
// hand as exceptions to it.
import { Button } from "../primitives";

export interface RuleGroup {
  phrase: string;
  where: string;
  count: number;
}

export function RuleChoice({
  groups,
  total,
  goes,
  puts,
  override,
  clearing,
  saving,
  onFollow,
  onExcept,
}: {
  groups: readonly RuleGroup[];
  total: number;
  goes: (n: number) => string;
  puts: (group: RuleGroup) => string;
  override: (words: string) => string;
  clearing?: (n: number) => string;
  saving: boolean;
  onFollow: () => void;
  onExcept: () => void;
}) {
  const taken = groups.reduce((sum, g) => sum + g.count, 0);
  const rest = total - taken;
  const follow = groups.length === 1 ? `use ${groups[0].where}` : "follow the rules";
  const except = override(taken === 1 ? "this one only" : "these only");
  const yes = clearing ? except : follow;
  const no = clearing ? follow : except;
  return (
    <div className="categories__new">
      {groups.map((g) => (
        <p key={g.phrase + g.where}>
          {g.count === total ? (total === 1 ? "It matches" : `All ${total} match`) : g.count === 1 ? "1 matches" : `${g.count} match`}
          {" your rule “"}
          {g.phrase}
          {"”, which "}
          {puts(g)}.
        </p>
      ))}
      {rest > 0 && <p>Either way, {goes(rest)}</p>}
      <p className="categories__ask">{clearing ? clearing(taken) : "Follow the rule?"}</p>
      <div className="categories__answers">
        <Button variant="primary" disabled={saving} onClick={clearing ? onExcept : onFollow}>
          Yes, {yes}
        </Button>
        <Button variant="secondary" disabled={saving} onClick={clearing ? onFollow : onExcept}>
          No, {no}
        </Button>
      </div>
      <p className="field__hint">
        The rule leaves {taken === 1 ? "it" : "them"} alone from now on if you say {clearing ? "yes" : "no"}.
      </p>
    </div>
  );
}
