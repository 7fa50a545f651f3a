// One running copy per user session. A later start does not open a second
// window: it brings the first copy's window to the front and ends.
//
// Windows: the named mutex below; a later start finds the first window by
// its title, restores it when minimised and brings it to the foreground.
// Linux: a lock file held with flock under $XDG_RUNTIME_DIR (or the
// temporary folder); a later start asks the first copy, over a local socket
// beside the lock file, to present its window.
#pragma once

#include <functional>
#include <string>

namespace norvane::platform {

// The session-local mutex by which the Windows build recognises itself.
inline constexpr char kSingleInstanceMutexName[] = "Local\\NorvaneSoftware.SingleInstance";

// The title of the window a later start brings forward.
inline constexpr char kMainWindowTitle[] = "Norvane Software";

// True when another copy already runs in this session; that copy has then
// been asked to bring its window forward (nothing happens when it has no
// window yet). False when this process is the first: from then on it holds
// the claim for the rest of its life. When the claim cannot be checked at
// all (no writable folder) the answer is false, so the program still starts.
bool alreadyRunning();

// Called by the first copy once its window is shown: every request from a
// later start calls `present`, on a background thread. On Windows later
// starts find the window by its title, so this does nothing there.
void acceptPresentRequests(std::function<void()> present);

}  // namespace norvane::platform
