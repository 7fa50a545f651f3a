// The settings screen, and the pieces the first run borrows from it: the
// recovery from the cloud account and the shop profile's form.
export { RecoverCard } from './RecoverCard.jsx';
export { SettingsScreen } from './SettingsScreen.jsx';
export { formFromProfile, profileBody, withTechnician } from './profileForm.js';
