/*
 * Decides whether the session may pass by comparing the stored verifier with the one last proved,
 * and counts each change in an epoch.
 */
#include "server/pin_gate.h"

#include "server/pin_lock.h"

namespace norvane::server {

std::optional<PinGate::Epoch> PinGate::Passes(store::Store& store) const {
  const Result<std::string> stored = StoredVerifier(store);
  if (!stored) return std::nullopt;
  std::lock_guard guard(mu_);
  if (!stored->empty() && *stored != openFor_) return std::nullopt;
  return epoch_;
}

void PinGate::openFor(std::string verifier) {
  std::lock_guard guard(mu_);
  openFor_ = std::move(verifier);
  ++epoch_;
}

void PinGate::keepOpenFor(std::string verifier, Epoch passed) {
  std::lock_guard guard(mu_);
  // Two writers that both passed at epoch 4: the first makes it 5, the second finds 5 and changes
  // nothing.
  if (epoch_ != passed) return;
  openFor_ = std::move(verifier);
  ++epoch_;
}

void PinGate::lock() {
  std::lock_guard guard(mu_);
  openFor_.clear();
  ++epoch_;
}

}  // namespace norvane::server
