/*
 * Answers the read requests for repairs, customers and the dashboard. Each handler takes its
 * parameters as text, hands them to a views function and writes the result as JSON. A page number
 * that cannot be read falls back to its default, while a period that is too long is answered with
 * an error.
 */
#include "server/read_routes.h"

#include <limits>

#include "server/api_reply.h"
#include "server/server.h"
#include "views/customers.h"
#include "views/dashboard.h"
#include "views/periods.h"

namespace norvane::server {
namespace {
// A missing parameter comes back as an empty string, the same as one given empty.
std::string param(const httplib::Request& req, const char* name) { return req.get_param_value(name); }
}  // namespace

std::int64_t integerParam(const std::string& text, std::int64_t def) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Catches both an empty text and a lone sign.
  if (i == text.size()) return def;
  // Accumulated as a negative number so that the most negative value fits.
  std::int64_t v = 0;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return def;
    const int d = text[i] - '0';
    // Tests before multiplying, as signed overflow is undefined. Division truncates toward zero,
    // so the bound is exact: with v at -922337203685477580, a digit 8 reaches the minimum and
    // passes, a digit 9 gives def.
    if (v < (min + d) / 10) return def;
    v = v * 10 - d;
  }
  if (!negative) {
    // The minimum has no positive counterpart: "9223372036854775808" gives def, while the same
    // digits after "-" are accepted.
    if (v == min) return def;
    v = -v;
  }
  return v;
}

views::ListQuery listQuery(const httplib::Request& req) {
  views::ListQuery q;
  q.period = param(req, "period");
  q.from = param(req, "from");
  q.to = param(req, "to");
  q.filter = param(req, "filter");
  q.status = param(req, "status");
  q.q = param(req, "q");
  q.technician = param(req, "technician");
  q.unpaidOnly = param(req, "unpaidOnly") == "true";
  q.sort = param(req, "sort");
  q.dir = param(req, "dir");
  // Zero and negative numbers are valid integers here and reach the view unchanged.
  q.page = integerParam(param(req, "page"), 1);
  q.pageSize = integerParam(param(req, "pageSize"), 25);
  return q;
}

void getRepairs(Server& s, const httplib::Request& req, httplib::Response& res) {
  const views::ListQuery q = listQuery(req);
  // The list and its export take the same periods as the dashboard.
  if (auto ok = views::checkPeriodLength(views::resolvePeriod(q.period, q.from, q.to)); !ok)
    return errCode(res, ok.error());
  writeJSON(res, 200, views::List(s.store(), q));
}

void anyStoreCustomers(Server& s, const httplib::Request& req, httplib::Response& res) {
  writeJSON(res, 200, views::CustomerPage(s.store(), param(req, "q"), integerParam(param(req, "page"), 1),
                                          integerParam(param(req, "pageSize"), 25)));
}

void underCustomers(Server& s, std::string_view rest, const httplib::Request& req, httplib::Response& res) {
  // The key is everything before the last piece: a name may hold a "/".
  constexpr std::string_view kTail = "/repairs";
  // The prefix table does not look at the method, so it is checked here. The size test refuses a
  // rest of just "/repairs", whose key would be empty.
  if (req.method != "GET" || !rest.ends_with(kTail) || rest.size() == kTail.size())
    return fail(res, ErrorCode::kNOT_FOUND);
  // "a/b/repairs" gives the key "a/b".
  const std::string key(rest.substr(0, rest.size() - kTail.size()));
  writeJSON(res, 200, views::customerRepairsJson(views::CustomerRepairs(s.store(), key)));
}

void anyStoreDashboard(Server& s, const httplib::Request& req, httplib::Response& res) {
  auto document = views::Dashboard(s.store(), param(req, "period"), param(req, "from"), param(req, "to"));
  if (!document) return errCode(res, document.error());
  writeJSONText(res, 200, std::move(*document));
}

}  // namespace norvane::server
