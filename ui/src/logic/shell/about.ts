// The interface's own version text; it is not asked of the back end. The
// bundle carries the build's version (vite.config.ts), so the page and
// `sidelane --version` cannot differ.
declare const __SIDELANE_VERSION__: string
export const VERSION: string = __SIDELANE_VERSION__

// The product's web page, opened by the about page. The reserved .example
// domain keeps it from pointing at anyone's real site until the address is
// decided.
export const SITE_URL = 'https://sidelane.example/'
