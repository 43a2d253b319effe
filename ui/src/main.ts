import { createApp } from 'vue'
import App from './App.vue'
import { closeWindow } from './api/commands'
import { followLocaleInPage } from './i18n'
import { reportError } from './stores/toast'
import { currentHost } from './api/transport'
import { installBrowserPickers } from './stores/picker'
import { requestClose } from './stores/workGuard'
import './styles/palettes.css'
import './styles/base.css'

declare global {
  interface Window {
    // Called by the desktop host when the window is about to close.
    sidelaneRequestClose?: () => boolean
  }
}

if (currentHost().mode === 'serve') installBrowserPickers()
else window.sidelaneRequestClose = () => requestClose(closeWindow, reportError)
followLocaleInPage(document)
createApp(App).mount('#app')
