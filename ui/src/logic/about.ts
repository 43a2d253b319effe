// The interface's own version text; it is not asked of the back end.
export const VERSION = '1.0.0'

// The product's web page, opened by the about page. The reserved .example
// domain keeps it from pointing at anyone's real site until the address is
// decided.
export const SITE_URL = 'https://sidelane.example/'
