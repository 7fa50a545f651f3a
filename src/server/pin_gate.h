// Whether this run's session (the window that holds the token) may use the
// protected routes. While a PIN is set the session starts locked; it opens
// for the verifier it proves through "pin/verify" (carrying the session) or
// writes through "pin/set", and stays open while that verifier is the one
// stored. So a PIN set or changed by anyone else (another copy of the
// program on the same database) locks it again, and with no PIN stored it
// is open. lock() shuts it until the next proof: "session/lock", which the
// interface sends when it shows its lock screen at each page load with a
// PIN set and on "lock now", so a reload of the page locks the session as
// a new start does.
//
// Any thread may call any operation at any time: the gate guards its own
// state with a mutex, and only Passes takes the store lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "store/store.h"

namespace norvane::server {

class PinGate {
 public:
  // Counts every change of what the gate opens for.
  using Epoch = std::uint64_t;

  // Whether the session may pass now: the epoch it passed at, or nullopt
  // while a PIN is stored that it has not proved, or when the stored
  // verifier cannot be read (a failed read never opens). Takes the store
  // lock for one key-value read.
  std::optional<Epoch> Passes(store::Store& store) const;

  // The session proved verifier: it passes while that verifier is stored.
  void openFor(std::string verifier);

  // The session, having passed at `passed`, wrote verifier: it stays open
  // for it, unless the gate was locked or opened otherwise since then.
  void keepOpenFor(std::string verifier, Epoch passed);

  // Shuts the session until its next proof.
  void lock();

 private:
  mutable std::mutex mu_;
  std::string openFor_;  // empty: open only while no PIN is stored
  Epoch epoch_ = 0;
};

}  // namespace norvane::server
