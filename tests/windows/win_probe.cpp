// norvane-winprobe: what the smoke tests ask of Windows about the program,
// from inside Wine, so that they wait on what the system itself knows (a
// window of a given class and title) rather than on what X shows.
//
//   wait-window CLASS TITLE SECONDS [TEXT]
//                                     waits for a visible top-level window of
//                                     that class and title (and a static text
//                                     holding TEXT, when given: windows of a
//                                     setup all share one title); prints
//                                     "window HWND WIDTHxHEIGHT" and one
//                                     "text: ..." line per static text in it
//   click HWND ID                     presses the dialog button ID
//   close HWND                        asks the window to close, as Alt+F4 does
//   end-session HWND                  asks and then tells the window that the
//                                     session ends (log-off); prints the answer
//   console-event EXE close|logoff|shutdown
//                                     delivers that console event to the process
//                                     running EXE, as the system does: a thread
//                                     of the process started at CtrlRoutine
//   hold                              keeps a hidden window until killed, so
//                                     Wine's desktop stays up between programs
//   windows                           lists every top-level window
//   run COMMAND-LINE                  starts that command line as given, with
//                                     no quoting added (as the "Apps" list
//                                     runs an uninstaller), waits for it to
//                                     end and prints "exit CODE"
// Exit 0 when done, 2 when what was awaited did not come, 1 on bad use.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  return out;
}

std::wstring classOf(HWND w) {
  wchar_t name[256] = {};
  GetClassNameW(w, name, 256);
  return name;
}

std::wstring titleOf(HWND w) {
  wchar_t text[1024] = {};
  GetWindowTextW(w, text, 1024);
  return text;
}

std::vector<HWND> topLevelWindows() {
  std::vector<HWND> all;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND handleOf(const char* text) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(std::strtoll(text, nullptr, 0))); }

void printTexts(HWND parent) {
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM) -> BOOL {
        if (classOf(child) == L"Static") {
          const std::string text = narrow(titleOf(child));
          if (!text.empty()) {
            // One line per text line, so a reader can compare them whole.
            std::size_t start = 0;
            while (start <= text.size()) {
              const std::size_t end = text.find('\n', start);
              std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
              if (!line.empty() && line.back() == '\r') line.pop_back();
              std::printf("text: %s\n", line.c_str());
              if (end == std::string::npos) break;
              start = end + 1;
            }
          }
        }
        return TRUE;
      },
      0);
}

bool showsText(HWND parent, const std::wstring& needle) {
  std::pair<const std::wstring*, bool> search{&needle, false};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<std::pair<const std::wstring*, bool>*>(p);
        if (IsWindowVisible(child) && classOf(child) == L"Static" && titleOf(child).find(*s->first) != std::wstring::npos)
          s->second = true;
        return !s->second;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.second;
}

int waitWindow(const std::wstring& cls, const std::wstring& title, int seconds, const std::wstring& text = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    for (HWND w : topLevelWindows()) {
      if (!IsWindowVisible(w) || classOf(w) != cls || titleOf(w) != title) continue;
      if (!text.empty() && !showsText(w, text)) continue;
      RECT r{};
      GetWindowRect(w, &r);
      std::printf("window 0x%llx %ldx%ld\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w)),
                  r.right - r.left, r.bottom - r.top);
      printTexts(w);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  std::printf("no visible window of class %s titled %s after %d s\n", narrow(cls).c_str(), narrow(title).c_str(),
              seconds);
  return 2;
}

int listWindows() {
  for (HWND w : topLevelWindows()) {
    RECT r{};
    GetWindowRect(w, &r);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    std::printf("0x%llx pid=%lu visible=%d %ldx%ld class=%s title=%s\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w)), pid, IsWindowVisible(w) ? 1 : 0,
                r.right - r.left, r.bottom - r.top, narrow(classOf(w)).c_str(), narrow(titleOf(w)).c_str());
  }
  return 0;
}

int endSession(HWND w) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer)) {
    std::printf("no answer to WM_QUERYENDSESSION (error %lu)\n", GetLastError());
    return 2;
  }
  std::printf("query=%llu\n", static_cast<unsigned long long>(answer));
  if (!answer) return 0;
  if (!SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer)) {
    std::printf("no answer to WM_ENDSESSION (error %lu)\n", GetLastError());
    return 2;
  }
  std::printf("ended\n");
  return 0;
}

int consoleEvent(const std::wstring& exe, const std::string& name) {
  DWORD event = 0;
  if (name == "close") event = CTRL_CLOSE_EVENT;
  else if (name == "logoff") event = CTRL_LOGOFF_EVENT;
  else if (name == "shutdown") event = CTRL_SHUTDOWN_EVENT;
  else return 1;
  // kernel32 sits at the same address in every process of the session.
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (!routine) {
    std::printf("kernel32 has no CtrlRoutine\n");
    return 2;
  }
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int sent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, exe.c_str()) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                     PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, entry.th32ProcessID);
    if (!process) continue;
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(static_cast<UINT_PTR>(event)), 0,
                                       nullptr);
    if (thread) {
      ++sent;
      CloseHandle(thread);
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  std::printf("sent %s to %d process(es)\n", name.c_str(), sent);
  return sent ? 0 : 2;
}

int hold() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NorvaneProbeHold";
  RegisterClassW(&wc);
  // Wine starts its desktop process for a session's first window and stops
  // waiting for it after a few seconds: on a loaded machine that first
  // window fails, and the desktop would then end with no window on it,
  // leaving every later program without one. Ask until a window stands.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  HWND w = nullptr;
  while (!(w = CreateWindowExW(0, wc.lpszClassName, L"probe hold", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               wc.hInstance, nullptr))) {
    if (std::chrono::steady_clock::now() > end) {
      std::printf("no window could be made in 300 s (error %lu)\n", GetLastError());
      return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::printf("holding\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

// An NSIS uninstaller reads "_?=FOLDER" only unquoted at the end of its
// command line, which no argument vector passed through Wine gives.
int runCommandLine(const std::wstring& line) {
  std::vector<wchar_t> buffer(line.begin(), line.end());
  buffer.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("cannot start (error %lu)\n", GetLastError());
    return 2;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::printf("exit %lu\n", code);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  int rc = 1;
  if (verb == "wait-window" && (argc == 5 || argc == 6))
    rc = waitWindow(widen(argv[2]), widen(argv[3]), std::atoi(argv[4]), argc == 6 ? widen(argv[5]) : std::wstring());
  else if (verb == "click" && argc == 4)
    rc = PostMessageW(handleOf(argv[2]), WM_COMMAND, MAKEWPARAM(std::atoi(argv[3]), BN_CLICKED), 0) ? 0 : 2;
  else if (verb == "close" && argc == 3) rc = PostMessageW(handleOf(argv[2]), WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 2;
  else if (verb == "end-session" && argc == 3) rc = endSession(handleOf(argv[2]));
  else if (verb == "console-event" && argc == 4) rc = consoleEvent(widen(argv[2]), argv[3]);
  else if (verb == "hold" && argc == 2) rc = hold();
  else if (verb == "windows" && argc == 2) rc = listWindows();
  else if (verb == "run" && argc == 3) rc = runCommandLine(widen(argv[2]));
  if (rc == 1) std::fprintf(stderr, "usage: see the top of tests/windows/win_probe.cpp\n");
  std::fflush(stdout);
  return rc;
}
