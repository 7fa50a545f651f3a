/*
 * Turns a repair and the shop's settings into the text a customer receives. customerMessage
 * refuses a status without a template, picks the language once so that the template and the amount
 * agree, and gathers the placeholder values; fillTemplate then replaces them in a single pass and
 * tidies the lines. The links are built last because they carry the finished text. Nothing is kept
 * between calls.
 */
#include "views/customer_message.h"

#include "domain/finance.h"
#include "views/phone_links.h"

namespace norvane::views {
namespace {

void trimLineEnd(std::string& out) {
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

// Lines without spaces at their ends, and no empty lines at the end.
std::string tidyLines(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (start > 0) out += '\n';
    out += line;
    start = end + 1;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

std::string fillTemplate(std::string_view text, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    // Stopping at either brace keeps a stray one from swallowing a real placeholder: in "{a
    // {client}" the search from 1 meets the "{" at 3, so the first brace is copied and {client} is
    // still filled.
    const std::size_t close = text.find_first_of("{}", open + 1);
    if (close == std::string_view::npos || text[close] == '{') {
      // A lone brace: kept, and the search goes on after it.
      out += '{';
      i = open + 1;
      continue;
    }
    const auto value = values.find(std::string(text.substr(open + 1, close - open - 1)));
    if (value == values.end()) {
      out += text.substr(open, close - open + 1);
    } else if (value->second.empty()) {
      trimLineEnd(out);
    } else {
      out += value->second;
    }
    // Moves on in text, not in out, so braces inside an inserted value, such as a customer's name,
    // are never expanded.
    i = close + 1;
  }
  return tidyLines(out);
}

std::string moneyText(std::int64_t amount, std::string_view lang) {
  const bool negative = amount < 0;
  // Through unsigned, so the most negative amount has a magnitude too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
  std::string digits = std::to_string(magnitude);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A separator goes in where the digits left are a multiple of three: 1234567 has 7 digits, so
    // k = 1 and k = 4 get one, giving 1 234 567. Without k > 0, 123 would start with one.
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += "\u00A0";
    grouped += digits[k];
  }
  return (negative ? "-" : "") + grouped + (lang == "ar" ? " د.ج" : " DA");
}

std::string messageLanguage(const domain::Repair& r, const domain::Settings& s) {
  if (domain::isTemplateLanguage(r.CustomerLanguage)) return r.CustomerLanguage;
  if (domain::isTemplateLanguage(s.Lang)) return s.Lang;
  return "fr";
}

std::string trackingAddress(std::string_view serviceAddress, std::string_view trackingCode) {
  // An empty result makes fillTemplate drop {suivi} instead of writing an incomplete address.
  if (serviceAddress.empty() || trackingCode.empty()) return {};
  return std::string(serviceAddress) + "/s/" + std::string(trackingCode);
}

Result<json::Object> customerMessage(const domain::Repair& r, const domain::Settings& s,
                                     std::string_view serviceAddress) {
  if (!domain::isTemplateStatus(r.Status)) return err(ErrorCode::kNO_MESSAGE_FOR_STATUS);
  const std::string lang = messageLanguage(r, s);
  const std::map<std::string, std::string> values{
      {"client", r.CustomerName},
      {"appareil", r.DeviceModel},
      {"reference", r.Reference},
      {"reste", moneyText(domain::computeFinance(r).Balance, lang)},
      {"magasin", s.StoreName},
      {"telephone", s.Phone},
      {"horaires", s.OpeningHours},
      {"suivi", trackingAddress(serviceAddress, r.TrackingCode)},
  };
  const std::string text = fillTemplate(domain::templateText(s.Templates, r.Status, lang), values);
  json::Object o;
  o["text"] = text;
  if (auto phone = internationalPhone(r.CustomerPhone)) {
    o["whatsapp"] = whatsappLink(*phone, text);
    o["sms"] = smsLink(*phone, text);
  }
  return o;
}

}  // namespace norvane::views
