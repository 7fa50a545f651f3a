// The routes that read: the repair list, the customer directory and the
// dashboard.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "views/repair_list.h"

namespace norvane::server {

class Server;

// A signed decimal integer (optional sign, digits only, within 64 bits),
// or def when text is empty or anything else.
std::int64_t integerParam(const std::string& text, std::int64_t def);

// The list query from the request's parameters (first value of each).
views::ListQuery listQuery(const httplib::Request& req);

// The list and the dashboard answer 400 "PERIOD_TOO_LONG" for a custom
// period of more than views::kMaxCustomDays days, before reading.
void getRepairs(Server& server, const httplib::Request& req, httplib::Response& res);
void anyStoreCustomers(Server& server, const httplib::Request& req, httplib::Response& res);
// GET "customers/{key}/repairs" (rest: the path after "customers/"): one
// customer's repairs; 404 "NOT_FOUND" for any other shape or method.
void underCustomers(Server& server, std::string_view rest, const httplib::Request& req,
                          httplib::Response& res);
void anyStoreDashboard(Server& server, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
