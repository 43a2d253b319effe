import { createApp } from 'vue'
import App from './App.vue'
import { currentHost } from './api/transport'
import { installBrowserPickers } from './logic/picker'
import './styles/palettes.css'
import './styles/base.css'

if (currentHost().mode === 'serve') installBrowserPickers()
createApp(App).mount('#app')
