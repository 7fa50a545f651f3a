// One libpq connection to PostgreSQL. Every statement takes its values as
// $1..$n parameters, sent apart from the SQL text; nothing is ever
// assembled from input. Results come back as text.
//
// Not safe for concurrent use: one thread at a time (the pool hands each
// connection to one request).
#pragma once

#include <libpq-fe.h>

#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::cloud::pg {

// A statement or connection that failed. unavailable: the server could not
// be reached, went away, or refused for a passing reason (shutting down,
// out of connections or disk, a deadlock or serialization conflict): try
// again later, nothing was written. Otherwise the statement itself failed.
struct Failure {
  bool unavailable = false;
  std::string sqlstate;  // five characters; empty when the server sent none
  std::string text;      // the database's primary message, never a value of ours
};
template <class T>
using Outcome = std::expected<T, Failure>;
using Done = std::expected<void, Failure>;

// A parameter: text, or SQL NULL.
using Param = std::optional<std::string>;

// The rows of a statement, as text.
class Rows {
 public:
  Rows() = default;
  explicit Rows(PGresult* r) : r_(r, PQclear) {}
  int count() const { return r_ ? PQntuples(r_.get()) : 0; }
  bool null(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
  std::string_view text(int row, int col) const {
    return {PQgetvalue(r_.get(), row, col), static_cast<std::size_t>(PQgetlength(r_.get(), row, col))};
  }
  // The number of rows an INSERT, UPDATE or DELETE touched.
  long affected() const;

 private:
  std::shared_ptr<PGresult> r_;
};

// A statement prepared once per connection under its name.
struct Statement {
  const char* name;
  const char* sql;
};

class Connection {
 public:
  // Connects; a server that cannot be reached is an unavailable Failure.
  // A conninfo without connect_timeout gets 10 s.
  static Outcome<std::unique_ptr<Connection>> open(const std::string& conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One statement with its parameters.
  Outcome<Rows> exec(std::string_view sql, const std::vector<Param>& params = {});
  Outcome<Rows> exec(std::string_view sql, std::initializer_list<Param> params) {
    return exec(sql, std::vector<Param>(params));
  }
  // The same through a statement prepared on this connection at first use.
  Outcome<Rows> run(const Statement& st, const std::vector<Param>& params);
  Outcome<Rows> run(const Statement& st, std::initializer_list<Param> params) {
    return run(st, std::vector<Param>(params));
  }
  // Several statements without parameters (a migration's text).
  Done script(std::string_view sql);
  // COMMIT; a transaction that an earlier error had aborted is a Failure
  // here (the server would roll it back and answer as if all went well).
  Done commit();

  // Whether the connection is still good and between transactions. Cheap:
  // it reads only what the server already sent (a shutdown notice, the end
  // of the connection).
  bool usable();

 private:
  explicit Connection(PGconn* c) : c_(c) {}
  Outcome<Rows> finish(PGresult* r);
  Failure failure(PGresult* r) const;

  PGconn* c_;
  std::set<std::string, std::less<>> prepared_;
};

// Runs work (a function of Connection& returning Done) between BEGIN and
// COMMIT; any failure, of the work or of the commit, rolls back and is
// returned. A commit lost with the connection is returned as unavailable:
// the caller cannot know whether it landed, so what it writes must be safe
// to write again.
template <class Work>
Done transaction(Connection& c, Work&& work) {
  if (auto b = c.exec("BEGIN"); !b) return std::unexpected(b.error());
  if (Done d = work(c); !d) {
    (void)c.exec("ROLLBACK");
    return d;
  }
  return c.commit();
}

// A bytea parameter from raw bytes (hex input form).
std::string byteaParam(std::string_view bytes);

}  // namespace norvane::cloud::pg
