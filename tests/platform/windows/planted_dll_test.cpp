// A DLL under a system library's name left beside the program (in a
// Downloads folder, say) is never loaded: the shipped executables import
// only KnownDLLs and find WinHTTP and CNG in the system folder. The decoy
// (planted_dll.c) leaves a marker file beside itself when it is loaded; the
// probe (planted_dll_probe.c) shows that it would be, were those libraries
// looked for the standard way.

// Before windows.h, which would bring the old winsock in first.
#include <httplib.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crypto/primitives.h"
#include "platform/https_client.h"
#include "platform/system_library.h"
#include "support/temp_dir.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

const fs::path kBin = fs::path(NORVANE_BIN_DIR);
const fs::path kDecoy = kBin / "tests" / "norvane-planted.dll";
const fs::path kProbe = kBin / "tests" / "norvane-planted-probe.exe";
const fs::path kProgram = kBin / "Norvane Software.exe";
const fs::path kDbTool = kBin / "norvane-dbtool.exe";
const fs::path kReferenceDb = fs::path(NORVANE_TESTDATA) / "adiantum" / "reference-db" / "reference.db";
const std::wstring kReferenceKey = L"46aeb87317fb5a4bac8313c87bea048fa3df146dda9243740dc5e9f273d1c893";

constexpr const char* kPlantedNames[] = {"winhttp.dll", "bcrypt.dll"};

// Windows takes a DLL of a system library's name from the program's folder
// when the library is not a KnownDLL; Wine takes its own copy instead,
// unless told to prefer what it finds. While this lives, `program` (by its
// file name) is told so under Wine, through Wine's per-program settings of
// this prefix (the environment variable does not reach a child started
// from a Windows process). Nothing to do on Windows.
class PreferPlanted {
 public:
  explicit PreferPlanted(const fs::path& program) {
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) return;
    key_ = L"Software\\Wine\\AppDefaults\\" + program.filename().wstring();
    HKEY overrides = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &overrides, nullptr) != ERROR_SUCCESS)
      throw std::runtime_error("cannot write Wine's DLL overrides");
    static const wchar_t kOrder[] = L"native,builtin";
    for (const wchar_t* name : {L"winhttp", L"bcrypt"})
      RegSetValueExW(overrides, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(kOrder), sizeof kOrder);
    RegCloseKey(overrides);
  }
  ~PreferPlanted() {
    if (!key_.empty()) RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
  }
  PreferPlanted(const PreferPlanted&) = delete;
  PreferPlanted& operator=(const PreferPlanted&) = delete;

 private:
  std::wstring key_;
};

// `folder`, made, holding copies of `programs` and of the decoy under each
// planted name.
fs::path plantedFolder(const fs::path& folder, std::initializer_list<fs::path> programs) {
  fs::create_directories(folder);
  for (const fs::path& p : programs) fs::copy_file(p, folder / p.filename());
  for (const char* name : kPlantedNames) fs::copy_file(kDecoy, folder / name);
  return folder;
}

// The planted names whose decoy was loaded, by its marker.
std::vector<std::string> loadedDecoys(const fs::path& folder) {
  std::vector<std::string> out;
  for (const char* name : kPlantedNames)
    if (fs::exists(folder / (std::string(name) + ".loaded"))) out.push_back(name);
  return out;
}

std::wstring nameOf(const std::wstring& entry) {
  // Entries such as "=C:=C:\..." begin with '=' and are named by it.
  return entry.substr(0, entry.find(L'=', 1));
}

// This process's environment with `extra` ("NAME=value") set on top, as a
// block for CreateProcessW.
std::wstring environmentWith(const std::vector<std::wstring>& extra) {
  std::wstring block;
  wchar_t* all = GetEnvironmentStringsW();
  for (const wchar_t* p = all; p && *p; p += wcslen(p) + 1) {
    const std::wstring entry(p);
    bool replaced = false;
    for (const std::wstring& e : extra) replaced = replaced || _wcsicmp(nameOf(e).c_str(), nameOf(entry).c_str()) == 0;
    if (!replaced) block += entry + L'\0';
  }
  if (all) FreeEnvironmentStringsW(all);
  for (const std::wstring& e : extra) block += e + L'\0';
  return block + L'\0';
}

std::wstring quoted(const std::wstring& arg) {
  if (arg.find(L'"') != std::wstring::npos || (!arg.empty() && arg.back() == L'\\'))
    throw std::invalid_argument("an argument this helper cannot quote");
  return L"\"" + arg + L"\"";
}

// A program started in its own folder with extra environment variables,
// its standard output and error on one pipe that a thread of its own
// reads, so that the test waits for what it prints or for its end, with a
// limit. Ended, if still running, when the object goes.
class Child {
 public:
  Child(const fs::path& program, const std::vector<std::wstring>& args, const std::vector<std::wstring>& env) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                             nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    std::wstring command = quoted(program.wstring());
    for (const std::wstring& a : args) command += L" " + quoted(a);
    std::wstring block = environmentWith(env);
    const std::wstring folder = program.parent_path().wstring();
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), folder.c_str(),
                                        &si, &pi);
    const DWORD error = GetLastError();
    CloseHandle(writeEnd);  // the child's copy is the only one left: its end closes the pipe
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
      CloseHandle(readEnd);
      throw std::runtime_error("cannot start " + program.string() + ": error " + std::to_string(error));
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    reader_ = std::thread([this, readEnd] {
      char chunk[4096];
      DWORD got = 0;
      while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        std::lock_guard lock(mu_);
        output_.append(chunk, got);
        cv_.notify_all();
      }
      CloseHandle(readEnd);
      std::lock_guard lock(mu_);
      closed_ = true;
      cv_.notify_all();
    });
  }

  ~Child() {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 60000);
    reader_.join();
    CloseHandle(process_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The first whole line of output holding `text`, once printed, or
  // nothing when the program closed its output or the limit passed first.
  std::optional<std::string> waitForLine(const std::string& text, std::chrono::seconds limit) {
    std::optional<std::string> line;
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [&] {
      for (std::size_t start = 0, end; (end = output_.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string candidate = output_.substr(start, end - start);
        if (!candidate.empty() && candidate.back() == '\r') candidate.pop_back();
        if (candidate.find(text) != std::string::npos) {
          line = std::move(candidate);
          return true;
        }
      }
      return closed_;
    });
    return line;
  }

  // The exit code once the program ended and its output was all read, or
  // nothing at the limit.
  std::optional<DWORD> waitForExit(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (WaitForSingleObject(process_, static_cast<DWORD>(std::chrono::milliseconds(limit).count())) != WAIT_OBJECT_0)
      return std::nullopt;
    std::unique_lock lock(mu_);
    if (!cv_.wait_until(lock, end, [&] { return closed_; })) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

  // What it printed so far, line breaks as "\n".
  std::string output() {
    std::lock_guard lock(mu_);
    std::string out;
    for (char c : output_)
      if (c != '\r') out += c;
    return out;
  }

 private:
  HANDLE process_ = nullptr;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string output_;
  bool closed_ = false;
};

// The cloud's stand-in on loopback: every POST is a sync it accepts; the
// paths asked for are kept.
class FakeCloud {
 public:
  FakeCloud() {
    server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu_);
        paths_.push_back(req.path);
        bodies_.push_back(req.body);
      }
      cv_.notify_all();
      res.set_content(R"({"ok":true})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~FakeCloud() {
    server_.stop();
    thread_.join();
  }
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Whether a POST to `path` came in within the limit.
  bool waitForPost(const std::string& path, std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      for (const std::string& p : paths_)
        if (p == path) return true;
      return false;
    });
  }

  std::vector<std::string> bodies() {
    std::lock_guard lock(mu_);
    return bodies_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> paths_;
  std::vector<std::string> bodies_;
};

// The folder a loaded module's file lies in, in lower case.
std::wstring folderOfModule(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(name);
  if (!module) return L"(not loaded)";
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring folder = fs::path(std::wstring(path, n)).parent_path().wstring();
  CharLowerW(folder.data());
  return folder;
}

std::wstring systemFolder() {
  wchar_t path[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  std::wstring folder(path, n);
  CharLowerW(folder.data());
  return folder;
}

// The standard search would take a DLL beside this executable; the system
// library lookup takes none.
TEST(PlantedDll, SystemLibraryIgnoresOneBesideTheExecutable) {
  wchar_t self[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const fs::path beside = fs::path(std::wstring(self, n)).parent_path() / kDecoy.filename();
  ASSERT_TRUE(fs::exists(beside)) << beside.string();
  const fs::path marker = beside.string() + ".loaded";
  fs::remove(marker);

  platform::SystemLibrary lib(kDecoy.filename().string().c_str());
  EXPECT_EQ(lib.module(), nullptr);
  EXPECT_FALSE(fs::exists(marker));

  HMODULE standard = LoadLibraryW(kDecoy.filename().wstring().c_str());
  EXPECT_NE(standard, nullptr) << "the standard search did not find the DLL beside the executable either";
  EXPECT_TRUE(fs::exists(marker)) << "the decoy leaves no marker";
  if (standard) FreeLibrary(standard);
  fs::remove(marker);
}

// The HTTPS client's WinHTTP functions (every one of them runs in a POST)
// and the CNG ones come from the system folder.
TEST(PlantedDll, WinHttpAndCngComeFromTheSystemFolder) {
  FakeCloud cloud;
  auto reply = platform::postJson(cloud.url() + "/api/software/sync", R"({"items":[]})",
                                  {{"Content-Type", "application/json"}}, 20s);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"ok":true})");
  EXPECT_EQ(cloud.bodies(), std::vector<std::string>{R"({"items":[]})"});
  EXPECT_EQ(folderOfModule(L"winhttp.dll"), systemFolder());

  EXPECT_EQ(crypto::toHex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(folderOfModule(L"bcrypt.dll"), systemFolder());
}

// Beside the probe the decoys are loaded: the checks below can see one.
TEST(PlantedDll, TheStandardSearchTakesThem) {
  TempDir dir;
  const fs::path folder = plantedFolder(dir.path() / "probe", {kProbe});
  PreferPlanted prefer(kProbe);
  Child probe(folder / kProbe.filename(), {}, {});
  EXPECT_EQ(probe.waitForExit(120s), std::optional<DWORD>(0)) << probe.output();
  EXPECT_EQ(loadedDecoys(folder), (std::vector<std::string>{"winhttp.dll", "bcrypt.dll"}));
}

// The tool reads an encrypted database (CNG's AES under the cipher) beside
// the decoys without loading them.
TEST(PlantedDll, DbToolLoadsNone) {
  TempDir dir;
  const fs::path folder = plantedFolder(dir.path() / "Downloads", {kDbTool});
  const fs::path db = dir.path() / "reference.db";
  fs::copy_file(kReferenceDb, db);
  PreferPlanted prefer(kDbTool);
  Child tool(folder / kDbTool.filename(),
             {L"--hexkey", kReferenceKey, db.wstring(), L"SELECT id, name FROM users ORDER BY id"}, {});
  EXPECT_EQ(tool.waitForExit(120s), std::optional<DWORD>(0)) << tool.output();
  EXPECT_EQ(tool.output(), "[0,\"go\"]\n[1,\"zig\"]\n[2,\"whatever\"]\n");
  EXPECT_EQ(loadedDecoys(folder), std::vector<std::string>{});
}

// The program serving headless opens its encrypted database (CNG) and,
// once a change is saved, pushes it to the cloud (WinHTTP), beside the
// decoys, without loading them.
TEST(PlantedDll, ProgramLoadsNoneWhileServingAndSyncing) {
  TempDir dir;
  const fs::path folder = plantedFolder(dir.path() / "Downloads", {kProgram});
  FakeCloud cloud;
  const std::string url = cloud.url();
  const std::wstring base = dir.path().wstring();
  PreferPlanted prefer(kProgram);
  Child program(folder / kProgram.filename(), {},
                {L"NORVANE_HEADLESS=1", L"ProgramData=" + base + L"\\data",
                 L"LOCALAPPDATA=" + base + L"\\local", L"USERPROFILE=" + base + L"\\home",
                 L"NORVANE_SERVER=" + std::wstring(url.begin(), url.end()), L"NORVANE_TOKEN=planted-dll-test"});

  // The interface address, printed once the database is open.
  const std::string prefix = "http://127.0.0.1:";
  const std::optional<std::string> line = program.waitForLine("/?t=", 120s);
  ASSERT_TRUE(line) << program.output();
  ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
  const int port = std::stoi(line->substr(prefix.size()));
  const std::string token = line->substr(line->find("/?t=") + 4);

  httplib::Client api("127.0.0.1", port);
  api.set_read_timeout(30, 0);
  auto saved = api.Patch("/api/store/profile", {{"X-Session", token}}, R"({"lang":"ar"})", "application/json");
  ASSERT_TRUE(saved) << httplib::to_string(saved.error());
  EXPECT_EQ(saved->status, 200) << saved->body;
  EXPECT_TRUE(cloud.waitForPost("/api/software/sync", 120s)) << "no sync came in";

  EXPECT_EQ(loadedDecoys(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace norvane
