// The notices the build collects (ui/licenses/collect-licenses.mjs).
declare module 'virtual:hlv-licenses' {
  export interface LicenseNotice {
    name: string;
    version: string;
    license: string;
    text: string;
    copyright?: string;
    url?: string;
  }
  /** Standard licence texts the native notices name, once each. */
  const notices: { page: LicenseNotice[]; native: LicenseNotice[]; texts: Record<string, string> };
  export default notices;
}
