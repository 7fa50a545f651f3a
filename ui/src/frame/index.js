// The frame's public face: the app's frame, lock screen and first run, and the
// route the address names.
export { AppFrame } from './AppFrame.jsx';
export { LockScreen } from './LockScreen.jsx';
export { WelcomeFlow } from './WelcomeFlow.jsx';
export { useRoute } from './useRoute.js';
