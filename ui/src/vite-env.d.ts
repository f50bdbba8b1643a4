/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The makers' support address shown on the help screen. */
  readonly VITE_SUPPORT_ADDRESS?: string;
}
