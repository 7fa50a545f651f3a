// The "adiantum" SQLite VFS: a shim over the default VFS that enciphers every
// 4096-byte block of every file SQLite opens through it (main database,
// rollback journal, WAL; temporary files under a random key of their own).
// The WAL index ("-shm") is shared memory and stays plain.
//
// Layout on disk: block n holds bytes [4096n, 4096n+4096) enciphered with
// Adiantum under the 32-byte key, tweak = the block's byte offset as 8 bytes
// little-endian. Sizes are whole blocks: a write past the end zero-fills the
// rest of its block, truncation rounds up, and a block that is not whole on
// disk reads as the end of the file.
//
// The key reaches the VFS as the URI parameter "hexkey" (64 hex digits) of
// the database name; a main database opened without a valid key is refused
// (SQLITE_CANTOPEN) rather than written in the clear.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace norvane::crypto {

inline constexpr char kVfsName[] = "adiantum";
inline constexpr int kVfsBlockSize = 4096;

// Registers the VFS (not as the default). Idempotent and thread-safe.
// Returns an SQLite result code.
int registerEncryptingVfs();

// Deciphers in place the block at offset 0 of a file written through the
// VFS under hexKey, without SQLite: what proves a key before SQLite may
// touch any file. False, leaving block untouched, when the key is not 64
// hex digits.
bool decipherFirstBlock(std::span<std::uint8_t, kVfsBlockSize> block, std::string_view hexKey);

}  // namespace norvane::crypto
