// The translation service: the current language (module state, like the
// session token in session.js, the PIN listeners in api.js, the toasts in
// notify.jsx and the open overlays in useDismiss.js), remembered in
// localStorage, and the texts and formats bound to it.
import { useSyncExternalStore } from 'react';
import fr from '../i18n/fr.js';
import ar from '../i18n/ar.js';
import { translate } from './translate.js';
import {
  formatAgo, formatDate, formatDateTime, formatDayLabel, formatMoney, formatNum, formatSize, formatTime,
} from './format.js';

export const LANG_STORAGE_KEY = 'norvane.lang';
export const dictionaries = { fr, ar };

function storedLanguage() {
  try {
    const v = window.localStorage.getItem(LANG_STORAGE_KEY);
    return v === 'fr' || v === 'ar' ? v : 'fr';
  } catch {
    return 'fr';
  }
}

let current = storedLanguage();
const listeners = new Set();

function applyToDocument(lang) {
  document.documentElement.lang = lang;
  document.documentElement.dir = lang === 'ar' ? 'rtl' : 'ltr';
}
applyToDocument(current);

export function getLang() {
  return current;
}

export function setLang(lang) {
  if (lang !== 'fr' && lang !== 'ar') return;
  current = lang;
  applyToDocument(lang);
  try {
    window.localStorage.setItem(LANG_STORAGE_KEY, lang);
  } catch {
    // A full or blocked storage only loses the remembered choice.
  }
  for (const l of listeners) l();
}

function subscribe(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const t = (key, values) => translate(dictionaries, current, key, values);
// A text in a given language, whatever the interface's: for a document that
// prints in a language of its own (the deposit ticket).
export const textIn = (lang, key, values) => translate(dictionaries, lang, key, values);
export const num = (n) => formatNum(current, n);
export const money = (n, options) => formatMoney(current, n, options);
export const size = (bytes) => formatSize(current, bytes);
export const date = formatDate;
export const time = formatTime;
export const dateTime = formatDateTime;
export const dayLabel = (day) => formatDayLabel(current, day);
export const ago = (v) => formatAgo(current, v, t);

// Components call this so they render again when the language changes.
export function useI18n() {
  const lang = useSyncExternalStore(subscribe, getLang);
  return {
    lang, dir: lang === 'ar' ? 'rtl' : 'ltr', setLang, t, num, money, size, date, time, dateTime, dayLabel, ago,
  };
}
