#include "platform/https_client.h"
#include "platform/system_library.h"
#include "platform/url_target.h"

#include "platform/windows/wide.h"

#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>

namespace norvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

using Target = UrlTarget;

// WinHTTP is not one of the KnownDLLs: imported, it would be looked for
// beside the executable first. Its functions are found once instead, in
// the system folder's copy.
struct WinHttp {
  std::string missing;  // names the first function not found; empty when all were
  HMODULE module = nullptr;
  decltype(&::WinHttpOpen) Open = nullptr;
  decltype(&::WinHttpConnect) Connect = nullptr;
  decltype(&::WinHttpOpenRequest) OpenRequest = nullptr;
  decltype(&::WinHttpSetOption) SetOption = nullptr;
  decltype(&::WinHttpSetStatusCallback) SetStatusCallback = nullptr;
  decltype(&::WinHttpSetTimeouts) SetTimeouts = nullptr;
  decltype(&::WinHttpSendRequest) SendRequest = nullptr;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse = nullptr;
  decltype(&::WinHttpQueryHeaders) QueryHeaders = nullptr;
  decltype(&::WinHttpReadData) ReadData = nullptr;
  decltype(&::WinHttpCloseHandle) CloseHandle = nullptr;
};

const WinHttp& winHttp() {
  static const WinHttp api = [] {
    WinHttp w;
    SystemLibrary lib("winhttp.dll");
    lib.find(w.Open, "WinHttpOpen");
    lib.find(w.Connect, "WinHttpConnect");
    lib.find(w.OpenRequest, "WinHttpOpenRequest");
    lib.find(w.SetOption, "WinHttpSetOption");
    lib.find(w.SetStatusCallback, "WinHttpSetStatusCallback");
    lib.find(w.SetTimeouts, "WinHttpSetTimeouts");
    lib.find(w.SendRequest, "WinHttpSendRequest");
    lib.find(w.ReceiveResponse, "WinHttpReceiveResponse");
    lib.find(w.QueryHeaders, "WinHttpQueryHeaders");
    lib.find(w.ReadData, "WinHttpReadData");
    lib.find(w.CloseHandle, "WinHttpCloseHandle");
    w.missing = lib.missing();
    w.module = static_cast<HMODULE>(lib.module());
    return w;
  }();
  return api;
}

// A line break in a header would start a header of its own.
bool usableHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7f || c == ':') return false;
  for (unsigned char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// The system's text for a WinHTTP code, which lives in WinHTTP's own
// module; a few common ones are spelled out for systems without it.
std::string winhttpMessage(DWORD code) {
  std::string text = code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST
                         ? win::systemMessage(code, winHttp().module)
                         : win::systemMessage(code);
  if (!text.empty()) return text;
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name cannot be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "the connection to the server cannot be made";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection to the server was reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server returned an invalid reply";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "the secure connection failed";
    default: return "WinHTTP error " + std::to_string(code);
  }
}

struct CloseInternetHandle {
  void operator()(HINTERNET h) const { winHttp().CloseHandle(h); }
};
using Handle = std::unique_ptr<void, CloseInternetHandle>;

// One exchange's state, shared with WinHTTP's callback, which runs on
// WinHTTP's threads. The request works asynchronously so that the calling
// thread waits on this rather than inside WinHTTP: at the deadline or on a
// cancel it stops waiting and closes the request handle, which ends the
// request (a synchronous call cannot be ended that way). What WinHTTP may
// still touch after that (the body being sent, the read buffer) lives
// here, and this lives until WinHTTP reports the handle gone.
struct Exchange {
  std::mutex mu;
  std::condition_variable_any cv;
  bool done = false;  // the step under way has completed
  DWORD error = 0;    // how it failed, or 0
  DWORD bytes = 0;    // what a read step delivered
  std::wstring headers;
  std::string body;
  char chunk[16 * 1024];
};
using SharedExchange = std::shared_ptr<Exchange>;

void CALLBACK onRequestEvent(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* owner = reinterpret_cast<SharedExchange*>(context);
  if (!owner) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete owner;  // WinHTTP's reference: the last callback of the handle
    return;
  }
  DWORD error = 0, bytes = 0;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      bytes = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      error = info ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError : 0;
      if (error == 0) error = ERROR_WINHTTP_INTERNAL_ERROR;
      break;
    default:
      return;
  }
  Exchange& ex = **owner;
  {
    std::lock_guard lock(ex.mu);
    ex.done = true;
    ex.error = error;
    ex.bytes = bytes;
  }
  ex.cv.notify_all();
}

}  // namespace

Result<HttpReply> postJson(const std::string& url, const std::string& body,
                           const HttpHeaders& headers, std::chrono::milliseconds overallLimit,
                           std::stop_token cancel, std::size_t maxReply) {
  if (maxReply == 0) maxReply = kMaxReplyBody;
  const Clock::time_point deadline = Clock::now() + overallLimit;
  const WinHttp& http = winHttp();
  if (!http.missing.empty()) return err("WinHTTP: " + http.missing);
  auto target = parseTarget(url);
  if (!target) return std::unexpected(target.error());
  auto ex = std::make_shared<Exchange>();
  for (const auto& [name, value] : headers) {
    if (!usableHeader(name, value)) return err("invalid header \"" + name + "\"");
    ex->headers += win::widen(name) + L": " + win::widen(value) + L"\r\n";
  }
  if (body.size() > MAXDWORD) return err("request body too large");
  ex->body = body;
  if (cancel.stop_requested()) return err("request cancelled");

  // No agent name: the caller's User-Agent header is the only one sent.
  // No proxy, as on Linux: the shop's connection is direct.
  Handle session(http.Open(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                           WINHTTP_FLAG_ASYNC));
  if (!session) return err("WinHTTP: " + winhttpMessage(GetLastError()));
  // WinHTTP takes an IPv6 address inside its brackets.
  const std::string server = target->host.find(':') != std::string::npos ? "[" + target->host + "]" : target->host;
  Handle connection(http.Connect(session.get(), win::widen(server).c_str(),
                                 static_cast<INTERNET_PORT>(target->port), 0));
  if (!connection) return err("WinHTTP: " + winhttpMessage(GetLastError()));
  // The certificate and the server's name are checked by WinHTTP's
  // defaults against the system's trusted authorities.
  // Declared after the connection, so it is closed first.
  Handle request(http.OpenRequest(connection.get(), L"POST", win::widen(target->path).c_str(), nullptr,
                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                  target->https ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return err("WinHTTP: " + winhttpMessage(GetLastError()));
  // WinHTTP's own reference to the exchange, released by the callback.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(new SharedExchange(ex));
  if (!http.SetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
      http.SetStatusCallback(request.get(), onRequestEvent,
                             WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                             0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    const DWORD error = GetLastError();
    delete reinterpret_cast<SharedExchange*>(context);  // no callback will free it
    return err("WinHTTP: " + winhttpMessage(error));
  }

  DWORD failure = ERROR_SUCCESS;  // the WinHTTP failure that ended the exchange
  bool limitReached = false;
  // Starts one step and waits until it completes, the deadline passes or
  // the caller cancels. Steps run one at a time, so a completion always
  // belongs to the step under way.
  auto step = [&](auto&& start) {
    {
      std::lock_guard lock(ex->mu);
      ex->done = false;
      ex->error = 0;
      ex->bytes = 0;
    }
    if (!start()) {
      failure = GetLastError();
      return false;
    }
    std::unique_lock lock(ex->mu);
    if (!ex->cv.wait_until(lock, cancel, deadline, [&] { return ex->done; })) {
      limitReached = true;  // or cancelled, which is told first
      return false;
    }
    if (ex->error != 0) {
      failure = ex->error;
      return false;
    }
    // A peer sending fast enough never leaves a step waiting: the limit
    // is checked between steps too.
    if (Clock::now() >= deadline) {
      limitReached = true;
      return false;
    }
    return true;
  };
  // Each phase is bounded by what is left too, so that the work WinHTTP
  // may still do after the handle is closed ends by then as well.
  auto boundPhases = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ms = static_cast<int>(std::clamp<long long>(left, 1, INT_MAX));
    DWORD forResponse = static_cast<DWORD>(ms);
    if (http.SetTimeouts(request.get(), ms, ms, ms, ms) &&
        http.SetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &forResponse, sizeof forResponse))
      return true;
    failure = GetLastError();
    return false;
  };

  std::string replyBody;
  DWORD status = 0;
  bool tooLarge = false;
  const bool received = [&] {
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;
    if (!http.SetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
      failure = GetLastError();
      return false;
    }
    if (!boundPhases()) return false;
    if (!step([&] {
          return http.SendRequest(request.get(),
                                  ex->headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : ex->headers.c_str(),
                                  static_cast<DWORD>(-1),
                                  ex->body.empty() ? WINHTTP_NO_REQUEST_DATA : ex->body.data(),
                                  static_cast<DWORD>(ex->body.size()), static_cast<DWORD>(ex->body.size()),
                                  context);
        }))
      return false;
    if (!boundPhases()) return false;
    if (!step([&] { return http.ReceiveResponse(request.get(), nullptr); })) return false;
    DWORD size = sizeof status;
    if (!http.QueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      failure = GetLastError();
      return false;
    }
    while (true) {
      if (!boundPhases()) return false;
      if (!step([&] { return http.ReadData(request.get(), ex->chunk, sizeof ex->chunk, nullptr); }))
        return false;
      const DWORD got = ex->bytes;
      if (got == 0) return true;
      if (replyBody.size() + got > maxReply) {
        tooLarge = true;
        return false;
      }
      replyBody.append(ex->chunk, got);
    }
  }();

  if (cancel.stop_requested()) return err("request cancelled");
  // A phase timeout, bounded by what was left, may fire a hair before the
  // deadline; that is the limit too.
  if (!received && !tooLarge &&
      (limitReached || failure == ERROR_WINHTTP_TIMEOUT ||
       Clock::now() + std::chrono::milliseconds(50) >= deadline))
    return timedOut(overallLimit);
  if (tooLarge) return err("reply body larger than " + std::to_string(maxReply) + " bytes");
  if (!received) return err(winhttpMessage(failure));
  return HttpReply{static_cast<int>(status), std::move(replyBody)};
}

}  // namespace norvane::platform
