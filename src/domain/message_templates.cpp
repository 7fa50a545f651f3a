/*
 * Holds the built-in customer messages and chooses which text applies to a status and language.
 * templateText looks in the shop's stored map first and falls back to defaultTemplate, which scans
 * the built-in table.
 */
#include "domain/message_templates.h"

#include <algorithm>

namespace norvane::domain {
namespace {

// The views point at string literals, which live as long as the program, so the table owns no
// memory.
struct Builtin {
  std::string_view status, lang, text;
};

// Placeholders left empty drop the spaces before them and each line is
// trimmed, so a customer without a name or a shop without hours still reads
// well.
constexpr Builtin kBuiltins[] = {
    {"COMPLETED", "fr",
     "Bonjour {client}, votre {appareil} est prêt. Vous pouvez venir le récupérer avec le ticket {reference}. "
     "Reste à payer : {reste}.\n{magasin} {telephone}\n{horaires}"},
    {"COMPLETED", "ar",
     "مرحبا {client}، جهازك {appareil} جاهز. يمكنك المجيء لاستلامه بالوصل {reference}. "
     "الباقي للدفع: {reste}.\n{magasin} {telephone}\n{horaires}"},
    {"NOT_REPAIRED", "fr",
     "Bonjour {client}, nous n'avons pas pu réparer votre {appareil} (ticket {reference}). "
     "Vous pouvez venir le récupérer.\n{magasin} {telephone}\n{horaires}"},
    {"NOT_REPAIRED", "ar",
     "مرحبا {client}، للأسف لم نتمكن من تصليح جهازك {appareil} (الوصل {reference}). "
     "يمكنك المجيء لاستلامه.\n{magasin} {telephone}\n{horaires}"},
};

}  // namespace

// The match is exact, so "completed" is refused.
bool isTemplateStatus(std::string_view status) {
  return std::find(kTemplateStatuses.begin(), kTemplateStatuses.end(), status) != kTemplateStatuses.end();
}

// CreateRepair and UpdateRepair also check a customer's language here, so the list bounds what a
// repair can store.
bool isTemplateLanguage(std::string_view lang) {
  return std::find(kTemplateLanguages.begin(), kTemplateLanguages.end(), lang) != kTemplateLanguages.end();
}

std::string defaultTemplate(std::string_view status, std::string_view lang) {
  for (const Builtin& b : kBuiltins)
    if (b.status == status && b.lang == lang) return std::string(b.text);
  return "";
}

std::string templateText(const MessageTemplates& stored, std::string_view status, std::string_view lang) {
  // An empty stored text counts as missing. The keys are copied to std::string because this map's
  // find does not accept a string_view.
  if (auto s = stored.find(std::string(status)); s != stored.end())
    if (auto t = s->second.find(std::string(lang)); t != s->second.end() && !t->second.empty()) return t->second;
  return defaultTemplate(status, lang);
}

}  // namespace norvane::domain
