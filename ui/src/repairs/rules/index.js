// The repairs' pure rules and the shop lists they offer: devices, list
// queries, messages, the status flow, edits, patching a loaded page.
export {
  CONDITION_CODES, MAX_IMEI, MAX_UNLOCK_CODE, dayTime, deviceBody, emptyDeviceForm, imeiWarning,
  patternDots, patternText, storedPhone, unlockErased, warrantyDays, warrantyMatch, warrantyProblem,
  warrantyState, warrantyValue, withDot, withUnlockCode,
} from './deviceRules.js';
export {
  BOARD_STATUSES, EXPORT_SIZE, FILTERS, GREEN, GREY, PERIODS, boardQuery, customerName, customerPhone,
  exportFileName, exportQuery, exportRows, firstIssue, listQuery, marginLook, nextRange, onBoard,
  referenceQuery, sameReference, searchPeriod, signClass, typedReference,
} from './listRules.js';
export {
  MESSAGE_STATUSES, PLACEHOLDERS, agoParts, customerNotice, fillTemplate, notifyBlock, notifyOverdue,
  previewValues, readyDays,
} from './notifyRules.js';
export { listListeners } from './patchItems.js';
export { editBody, editForm } from './repairEdit.js';
export { useShopLists } from './shopLists.js';
export { hasPrice, needsPickupDialog, nextStep, receivedAmount, statusBody } from './statusFlow.js';
