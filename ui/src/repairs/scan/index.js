// Opening the repair a scanned ticket names.
export { findByReference, openScanned } from './scanLookup.js';
