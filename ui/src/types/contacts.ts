// Records of shared-as names: the names, their lines and their rules.

export interface ContactLine {
  /** The form first seen. */
  description: string;
  uses: number;
}

export interface ContactRuleEntry {
  id: string;
  phrase: string;
}

/** One shared-as name of `contacts_list`. */
export interface Contact {
  id: string;
  /** "Contact " and its number. */
  name: string;
  nickname: string | null;
  lines: ContactLine[];
  uses: number;
  rules: ContactRuleEntry[];
  /** Descriptions one of its rules would name that the person named otherwise by hand. */
  exceptions: string[];
}

export interface ContactRulePreview {
  matches: number;
  chosen: number;
  longer: number;
  /** The name the contact rule with this keyword gives. */
  taken_by: string | null;
}

export interface ContactRuleMatch {
  description: string;
  rule_id: string;
  phrase: string;
  /** The id of the name the rule gives. */
  contact: string;
  name: string;
}
