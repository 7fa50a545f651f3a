#include "crypto/encrypting_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "crypto/adiantum.h"
#include "crypto/primitives.h"

namespace norvane::crypto {
namespace {

constexpr sqlite3_int64 kBlock = kVfsBlockSize;

// One block is kept deciphered: the last one a partial read or write
// touched. WAL frames (24-byte header, then the page) straddle blocks, so
// without it every frame would cost three block reads, decipherings and
// encipherings; with it, about one encipherment. A partial write stays in
// the block (dirty) until another block is needed or anything else may
// observe the file: sync, size, truncation, file and shared-memory locks,
// the shared-memory barrier (by which a WAL commit becomes visible to other
// connections) and close. Lock changes also forget the clean copy, since
// another connection may write the file while we hold no lock.
//
// SQLite locks only the main database file, also for its WAL (shared
// memory, barrier), so a main file knows its connection's journal and WAL
// (its companions) and releases their blocks along with its own.
struct EncFile {
  sqlite3_file base;  // must stay first: SQLite sees an EncFile as a sqlite3_file
  sqlite3_file* real;
  Adiantum* cipher;
  EncFile* owner;          // for a journal or WAL: its main file, while open
  EncFile* companions[2];  // for a main file: its journal and its WAL
  int companionSlot;       // for a journal (0) or WAL (1); -1 otherwise
  const char* mainName;    // for a main file: its name, the registry's key
  sqlite3_int64 cachedOff;  // offset of the kept block, or -1
  bool dirty;
  int deferredError;  // a flush failure seen where it could not be returned
  alignas(16) std::uint8_t cache[kVfsBlockSize];
  alignas(16) std::uint8_t work[kVfsBlockSize];
};

sqlite3_vfs* rootVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
EncFile* enc(sqlite3_file* f) { return reinterpret_cast<EncFile*>(f); }

void tweakFor(sqlite3_int64 offset, std::uint8_t tweak[8]) {
  auto u = static_cast<std::uint64_t>(offset);
  for (int i = 0; i < 8; ++i) tweak[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

void decryptBlock(EncFile* f, std::uint8_t* block, sqlite3_int64 offset) {
  std::uint8_t tweak[8];
  tweakFor(offset, tweak);
  f->cipher->decrypt(block, kVfsBlockSize, tweak, sizeof tweak);
}

// Enciphers plain (left untouched) through the work buffer and writes it.
int writeBlock(EncFile* f, const std::uint8_t* plain, sqlite3_int64 offset) {
  std::memcpy(f->work, plain, kVfsBlockSize);
  std::uint8_t tweak[8];
  tweakFor(offset, tweak);
  f->cipher->encrypt(f->work, kVfsBlockSize, tweak, sizeof tweak);
  return f->real->pMethods->xWrite(f->real, f->work, kVfsBlockSize, offset);
}

int takeDeferredError(EncFile* f) {
  int rc = f->deferredError;
  f->deferredError = SQLITE_OK;
  return rc;
}

int flush(EncFile* f) {
  if (!f->dirty) return takeDeferredError(f);
  f->dirty = false;
  int rc = writeBlock(f, f->cache, f->cachedOff);
  if (rc != SQLITE_OK) {
    f->cachedOff = -1;
    takeDeferredError(f);
    return rc;
  }
  return takeDeferredError(f);
}

// Flushes and forgets the kept block.
int release(EncFile* f) {
  int rc = flush(f);
  f->cachedOff = -1;
  return rc;
}

// Makes the block at blockOff the kept one. A block that is not whole on
// disk is the end of the file: for a write it starts as zeros, for a read
// the result is SQLITE_IOERR_SHORT_READ.
int keepBlock(EncFile* f, sqlite3_int64 blockOff, bool forWrite) {
  if (f->cachedOff == blockOff) return SQLITE_OK;
  if (int rc = release(f); rc != SQLITE_OK) return rc;
  int rc = f->real->pMethods->xRead(f->real, f->cache, kVfsBlockSize, blockOff);
  if (rc == SQLITE_IOERR_SHORT_READ) {
    if (!forWrite) return rc;
    std::memset(f->cache, 0, sizeof f->cache);
  } else if (rc != SQLITE_OK) {
    return rc;
  } else {
    decryptBlock(f, f->cache, blockOff);
  }
  f->cachedOff = blockOff;
  return SQLITE_OK;
}

// Main files by the name pointer SQLite gave them; a journal's or WAL's
// name leads back to the same pointer (sqlite3_filename_database).
std::mutex gRegistryMu;
std::unordered_map<const char*, EncFile*> gMainFiles;

void attach(EncFile* f, sqlite3_filename name, int flags) {
  std::lock_guard lock(gRegistryMu);
  if (flags & SQLITE_OPEN_MAIN_DB) {
    f->mainName = name;
    gMainFiles[name] = f;
    return;
  }
  const int slot = (flags & SQLITE_OPEN_WAL) ? 1 : (flags & SQLITE_OPEN_MAIN_JOURNAL) ? 0 : -1;
  if (slot < 0 || !name) return;
  auto it = gMainFiles.find(sqlite3_filename_database(name));
  if (it == gMainFiles.end()) return;
  f->owner = it->second;
  f->companionSlot = slot;
  it->second->companions[slot] = f;
}

void detach(EncFile* f) {
  std::lock_guard lock(gRegistryMu);
  if (f->owner) f->owner->companions[f->companionSlot] = nullptr;
  f->owner = nullptr;
  for (EncFile*& c : f->companions) {
    if (c) c->owner = nullptr;
    c = nullptr;
  }
  if (f->mainName) {
    auto it = gMainFiles.find(f->mainName);
    if (it != gMainFiles.end() && it->second == f) gMainFiles.erase(it);
    f->mainName = nullptr;
  }
}

// Releases the main file's block and its companions'; the first failure wins.
int releaseAll(EncFile* f) {
  int rc = release(f);
  for (EncFile* c : f->companions) {
    if (!c) continue;
    int crc = release(c);
    if (rc == SQLITE_OK) rc = crc;
  }
  return rc;
}

int encClose(sqlite3_file* file) {
  EncFile* f = enc(file);
  detach(f);
  int flushed = release(f);
  int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  delete f->cipher;
  f->cipher = nullptr;
  wipe(f->cache, sizeof f->cache);
  wipe(f->work, sizeof f->work);
  return flushed != SQLITE_OK ? flushed : rc;
}

int encRead(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off) {
  EncFile* f = enc(file);
  auto* out = static_cast<std::uint8_t*>(buf);
  sqlite3_int64 pos = off;
  sqlite3_int64 left = amt;
  while (left > 0) {
    const sqlite3_int64 blockOff = pos - pos % kBlock;
    const sqlite3_int64 inBlock = pos - blockOff;
    const sqlite3_int64 n = std::min(kBlock - inBlock, left);
    int rc = SQLITE_OK;
    if (f->cachedOff == blockOff) {
      std::memcpy(out, f->cache + inBlock, static_cast<std::size_t>(n));
    } else if (n == kBlock) {
      // A whole aligned block is deciphered straight into the caller's buffer.
      rc = f->real->pMethods->xRead(f->real, out, kVfsBlockSize, blockOff);
      if (rc == SQLITE_OK) decryptBlock(f, out, blockOff);
    } else {
      rc = keepBlock(f, blockOff, false);
      if (rc == SQLITE_OK) std::memcpy(out, f->cache + inBlock, static_cast<std::size_t>(n));
    }
    if (rc == SQLITE_IOERR_SHORT_READ) {
      std::memset(out, 0, static_cast<std::size_t>(left));
      return SQLITE_IOERR_SHORT_READ;
    }
    if (rc != SQLITE_OK) return rc;
    out += n;
    pos += n;
    left -= n;
  }
  return SQLITE_OK;
}

int encWrite(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off) {
  EncFile* f = enc(file);
  auto* in = static_cast<const std::uint8_t*>(buf);
  sqlite3_int64 pos = off;
  sqlite3_int64 left = amt;
  while (left > 0) {
    const sqlite3_int64 blockOff = pos - pos % kBlock;
    const sqlite3_int64 inBlock = pos - blockOff;
    const sqlite3_int64 n = std::min(kBlock - inBlock, left);
    int rc = SQLITE_OK;
    if (n == kBlock && f->cachedOff != blockOff) {
      rc = writeBlock(f, in, blockOff);
    } else {
      rc = keepBlock(f, blockOff, true);
      if (rc == SQLITE_OK) {
        std::memcpy(f->cache + inBlock, in, static_cast<std::size_t>(n));
        f->dirty = true;
      }
    }
    if (rc != SQLITE_OK) return rc;
    in += n;
    pos += n;
    left -= n;
  }
  return SQLITE_OK;
}

int encTruncate(sqlite3_file* file, sqlite3_int64 size) {
  EncFile* f = enc(file);
  if (int rc = release(f); rc != SQLITE_OK) return rc;
  const sqlite3_int64 rounded = (size + kBlock - 1) / kBlock * kBlock;
  return f->real->pMethods->xTruncate(f->real, rounded);
}

int encSync(sqlite3_file* file, int flags) {
  EncFile* f = enc(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xSync(f->real, flags);
}

int encFileSize(sqlite3_file* file, sqlite3_int64* size) {
  EncFile* f = enc(file);
  if (int rc = flush(f); rc != SQLITE_OK) return rc;
  // The size on disk as it stands: a file that is shorter than one block
  // but not empty must not look like a new database, or it would be
  // overwritten; with its true size SQLite reads a zero page 1 and refuses.
  return f->real->pMethods->xFileSize(f->real, size);
}

int encLock(sqlite3_file* file, int level) {
  EncFile* f = enc(file);
  if (int rc = releaseAll(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xLock(f->real, level);
}

int encUnlock(sqlite3_file* file, int level) {
  EncFile* f = enc(file);
  if (int rc = releaseAll(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xUnlock(f->real, level);
}

int encCheckReservedLock(sqlite3_file* file, int* out) {
  EncFile* f = enc(file);
  return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int encFileControl(sqlite3_file* file, int op, void* arg) {
  EncFile* f = enc(file);
  switch (op) {
    // Growing the file by hint or chunk would write plain zero bytes that
    // read back as garbage blocks; sizes change only through our writes.
    case SQLITE_FCNTL_SIZE_HINT:
    case SQLITE_FCNTL_CHUNK_SIZE:
      return SQLITE_OK;
    default:
      return f->real->pMethods->xFileControl(f->real, op, arg);
  }
}

int encSectorSize(sqlite3_file* file) {
  EncFile* f = enc(file);
  return std::max(kVfsBlockSize, f->real->pMethods->xSectorSize(f->real));
}

int encDeviceCharacteristics(sqlite3_file* file) {
  EncFile* f = enc(file);
  int caps = f->real->pMethods->xDeviceCharacteristics(f->real);
  // Every write rewrites whole blocks, so neither atomic writes nor
  // power-safe overwrite of neighbouring bytes can be promised.
  caps &= ~(SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K |
            SQLITE_IOCAP_ATOMIC2K | SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K |
            SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K | SQLITE_IOCAP_ATOMIC64K |
            SQLITE_IOCAP_POWERSAFE_OVERWRITE | SQLITE_IOCAP_BATCH_ATOMIC);
  return caps;
}

int encShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** p) {
  EncFile* f = enc(file);
  return f->real->pMethods->xShmMap(f->real, region, size, extend, p);
}

int encShmLock(sqlite3_file* file, int offset, int n, int flags) {
  EncFile* f = enc(file);
  if (int rc = releaseAll(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}

void encShmBarrier(sqlite3_file* file) {
  EncFile* f = enc(file);
  // No way to report here: the failure is returned by the next call that can.
  if (int rc = releaseAll(f); rc != SQLITE_OK) f->deferredError = rc;
  f->real->pMethods->xShmBarrier(f->real);
}

int encShmUnmap(sqlite3_file* file, int deleteFlag) {
  EncFile* f = enc(file);
  return f->real->pMethods->xShmUnmap(f->real, deleteFlag);
}

// Version 2: shared memory for WAL, but no memory-mapped reads, which
// would hand SQLite the enciphered bytes.
const sqlite3_io_methods kMethods = {
    2,
    encClose,
    encRead,
    encWrite,
    encTruncate,
    encSync,
    encFileSize,
    encLock,
    encUnlock,
    encCheckReservedLock,
    encFileControl,
    encSectorSize,
    encDeviceCharacteristics,
    encShmMap,
    encShmLock,
    encShmBarrier,
    encShmUnmap,
    nullptr,
    nullptr,
};

// The key of a named database, journal or WAL file; temporary and other
// files get a fresh random key, as nothing outside this open reads them.
bool keyFor(sqlite3_filename name, int flags, std::array<std::uint8_t, 32>& key) {
  const bool bound = name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL |
                                       SQLITE_OPEN_WAL)) != 0;
  if (!bound) return randomBytes(key);
  const char* hex = sqlite3_uri_parameter(name, "hexkey");
  Bytes raw;
  if (!hex || !fromHex(hex, raw) || raw.size() != key.size()) {
    wipe(raw.data(), raw.size());
    return false;
  }
  std::copy(raw.begin(), raw.end(), key.begin());
  wipe(raw.data(), raw.size());
  return true;
}

int encOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
            int* outFlags) {
  EncFile* f = enc(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->real->pMethods = nullptr;
  f->cipher = nullptr;
  f->cachedOff = -1;
  f->dirty = false;
  f->deferredError = SQLITE_OK;
  f->owner = nullptr;
  f->companions[0] = f->companions[1] = nullptr;
  f->companionSlot = -1;
  f->mainName = nullptr;

  std::array<std::uint8_t, 32> key{};
  if (!keyFor(name, flags, key)) return SQLITE_CANTOPEN;
  f->cipher = new (std::nothrow) Adiantum(key);
  wipe(key.data(), key.size());
  if (!f->cipher) return SQLITE_NOMEM;

  sqlite3_vfs* root = rootVfs(vfs);
  int rc = root->xOpen(root, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    delete f->cipher;
    f->cipher = nullptr;
    return rc;
  }
  f->base.pMethods = &kMethods;
  attach(f, name, flags);
  return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return rootVfs(vfs)->xDelete(rootVfs(vfs), name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return rootVfs(vfs)->xAccess(rootVfs(vfs), name, flags, out);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return rootVfs(vfs)->xFullPathname(rootVfs(vfs), name, n, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
  return rootVfs(vfs)->xDlOpen(rootVfs(vfs), name);
}
void vfsDlError(sqlite3_vfs* vfs, int n, char* msg) { rootVfs(vfs)->xDlError(rootVfs(vfs), n, msg); }
void (*vfsDlSym(sqlite3_vfs* vfs, void* h, const char* sym))(void) {
  return rootVfs(vfs)->xDlSym(rootVfs(vfs), h, sym);
}
void vfsDlClose(sqlite3_vfs* vfs, void* h) { rootVfs(vfs)->xDlClose(rootVfs(vfs), h); }
int vfsRandomness(sqlite3_vfs* vfs, int n, char* out) {
  return rootVfs(vfs)->xRandomness(rootVfs(vfs), n, out);
}
int vfsSleep(sqlite3_vfs* vfs, int us) { return rootVfs(vfs)->xSleep(rootVfs(vfs), us); }
int vfsCurrentTime(sqlite3_vfs* vfs, double* t) {
  return rootVfs(vfs)->xCurrentTime(rootVfs(vfs), t);
}
int vfsGetLastError(sqlite3_vfs* vfs, int n, char* out) {
  return rootVfs(vfs)->xGetLastError(rootVfs(vfs), n, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* t) {
  sqlite3_vfs* root = rootVfs(vfs);
  if (root->iVersion >= 2 && root->xCurrentTimeInt64) return root->xCurrentTimeInt64(root, t);
  double d = 0;
  int rc = root->xCurrentTime(root, &d);
  *t = static_cast<sqlite3_int64>(d * 86400000.0);
  return rc;
}

sqlite3_vfs gVfs;

}  // namespace

bool decipherFirstBlock(std::span<std::uint8_t, kVfsBlockSize> block, std::string_view hexKey) {
  Bytes raw;
  if (!fromHex(hexKey, raw) || raw.size() != 32) {
    wipe(raw.data(), raw.size());
    return false;
  }
  std::array<std::uint8_t, 32> key{};
  std::copy(raw.begin(), raw.end(), key.begin());
  wipe(raw.data(), raw.size());
  {
    const Adiantum cipher(key);
    std::uint8_t tweak[8];
    tweakFor(0, tweak);
    cipher.decrypt(block.data(), block.size(), tweak, sizeof tweak);
  }
  wipe(key.data(), key.size());
  return true;
}

int registerEncryptingVfs() {
  static std::once_flag once;
  static int result = SQLITE_OK;
  std::call_once(once, [] {
    sqlite3_vfs* root = sqlite3_vfs_find(nullptr);
    if (!root) {
      result = SQLITE_ERROR;
      return;
    }
    gVfs = sqlite3_vfs{};
    gVfs.iVersion = 2;
    gVfs.szOsFile = static_cast<int>(sizeof(EncFile)) + root->szOsFile;
    gVfs.mxPathname = root->mxPathname;
    gVfs.zName = kVfsName;
    gVfs.pAppData = root;
    gVfs.xOpen = encOpen;
    gVfs.xDelete = vfsDelete;
    gVfs.xAccess = vfsAccess;
    gVfs.xFullPathname = vfsFullPathname;
    gVfs.xDlOpen = vfsDlOpen;
    gVfs.xDlError = vfsDlError;
    gVfs.xDlSym = vfsDlSym;
    gVfs.xDlClose = vfsDlClose;
    gVfs.xRandomness = vfsRandomness;
    gVfs.xSleep = vfsSleep;
    gVfs.xCurrentTime = vfsCurrentTime;
    gVfs.xGetLastError = vfsGetLastError;
    gVfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    result = sqlite3_vfs_register(&gVfs, 0);
  });
  return result;
}

}  // namespace norvane::crypto
