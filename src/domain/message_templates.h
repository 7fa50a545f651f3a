// The messages the shop sends its customers from its own phone (WhatsApp or
// SMS): one template per status worth telling, in French and in Arabic.
// What the shop wrote is kept in the settings; an empty text stands for the
// built-in one. Pure values; thread-safe.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace norvane::domain {

// Stored templates: status ("COMPLETED", "NOT_REPAIRED"), then language
// ("fr", "ar"), then the text. Entries absent or empty use the default.
using MessageTemplates = std::map<std::string, std::map<std::string, std::string>>;

// The statuses a message is written for, and the two languages.
inline constexpr std::array<std::string_view, 2> kTemplateStatuses = {"COMPLETED", "NOT_REPAIRED"};
inline constexpr std::array<std::string_view, 2> kTemplateLanguages = {"fr", "ar"};

// A template's longest text in bytes: a few SMS at most.
inline constexpr std::size_t kMaxTemplateBytes = 1000;

bool isTemplateStatus(std::string_view status);
bool isTemplateLanguage(std::string_view lang);

// The built-in text for a status and language ("" for any other pair).
std::string defaultTemplate(std::string_view status, std::string_view lang);

// The text used for a status and language: the shop's, else the default.
std::string templateText(const MessageTemplates& stored, std::string_view status, std::string_view lang);

}  // namespace norvane::domain
