// Opening the repair a scanned ticket names.
export { openScanned } from './scanLookup.js';
