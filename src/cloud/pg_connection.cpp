#include "cloud/pg_connection.h"

#include <poll.h>

#include <cstdlib>

namespace norvane::cloud::pg {
namespace {

// Whether a SQLSTATE means "try again later" rather than "this statement is
// wrong": connection exceptions, insufficient resources, operator
// intervention (shutdown, cancel), system errors, transaction rollbacks
// (deadlock, serialization) and a lock not available.
bool passing(std::string_view state) {
  if (state.size() != 5) return false;
  const std::string_view cls = state.substr(0, 2);
  return cls == "08" || cls == "53" || cls == "57" || cls == "58" || cls == "40" || state == "55P03";
}

std::string firstLine(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

long Rows::affected() const {
  if (!r_) return 0;
  const char* n = PQcmdTuples(r_.get());
  return n && *n ? std::strtol(n, nullptr, 10) : 0;
}

Outcome<std::unique_ptr<Connection>> Connection::open(const std::string& conninfo) {
  // The conninfo is expanded in place of dbname, so its own
  // connect_timeout, given later, wins over the default here.
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"10", conninfo.c_str(), nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 1);
  if (!c) return std::unexpected(Failure{true, "", "out of memory for a database connection"});
  if (PQstatus(c) != CONNECTION_OK) {
    Failure f{true, "", firstLine(PQerrorMessage(c))};
    PQfinish(c);
    return std::unexpected(f);
  }
  // Notices ("already exists, skipping") are no failures, and libpq would
  // print them on standard error.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  return std::unique_ptr<Connection>(new Connection(c));
}

Connection::~Connection() { PQfinish(c_); }

Failure Connection::failure(PGresult* r) const {
  Failure f;
  if (r) {
    if (const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE)) f.sqlstate = state;
    if (const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) f.text = primary;
  }
  if (f.text.empty()) f.text = firstLine(PQerrorMessage(c_));
  f.unavailable = PQstatus(c_) != CONNECTION_OK || passing(f.sqlstate);
  return f;
}

Outcome<Rows> Connection::finish(PGresult* r) {
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return Rows(r);
  Failure f = failure(r);
  PQclear(r);
  return std::unexpected(std::move(f));
}

namespace {

struct ParamArrays {
  std::vector<const char*> values;
  explicit ParamArrays(const std::vector<Param>& params) {
    values.reserve(params.size());
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
  }
};

}  // namespace

Outcome<Rows> Connection::exec(std::string_view sql, const std::vector<Param>& params) {
  const std::string text(sql);
  ParamArrays a(params);
  return finish(PQexecParams(c_, text.c_str(), static_cast<int>(params.size()), nullptr, a.values.data(), nullptr,
                             nullptr, 0));
}

Outcome<Rows> Connection::run(const Statement& st, const std::vector<Param>& params) {
  if (!prepared_.contains(st.name)) {
    auto p = finish(PQprepare(c_, st.name, st.sql, static_cast<int>(params.size()), nullptr));
    if (!p) return std::unexpected(p.error());
    prepared_.insert(st.name);
  }
  ParamArrays a(params);
  return finish(PQexecPrepared(c_, st.name, static_cast<int>(params.size()), a.values.data(), nullptr, nullptr, 0));
}

Done Connection::script(std::string_view sql) {
  const std::string text(sql);
  auto r = finish(PQexec(c_, text.c_str()));
  if (!r) return std::unexpected(r.error());
  return {};
}

Done Connection::commit() {
  if (PQtransactionStatus(c_) == PQTRANS_INERROR) {
    (void)exec("ROLLBACK");
    return std::unexpected(Failure{false, "25P02", "the transaction was aborted by an earlier error"});
  }
  auto r = exec("COMMIT");
  if (!r) return std::unexpected(r.error());
  return {};
}

bool Connection::usable() {
  if (PQstatus(c_) != CONNECTION_OK || PQtransactionStatus(c_) != PQTRANS_IDLE) return false;
  // Between requests the server sends nothing unless it is going away (a
  // shutdown notice, then the end of the stream): anything waiting to be
  // read means a new connection is the safer one.
  pollfd p{PQsocket(c_), POLLIN, 0};
  return p.fd >= 0 && poll(&p, 1, 0) == 0;
}

std::string byteaParam(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace norvane::cloud::pg
