// Telling a customer over HTTP: the message route in both languages and
// statuses, the shop's templates in the profile, recording what was sent,
// the customer's language at intake and edit, and one customer's repairs.
#include <gtest/gtest.h>

#include "domain/message_templates.h"
#include "support/repair_calls.h"
#include "views/phone_links.h"

namespace norvane::repairtest {
namespace {

using views::encodeQueryValue;

// These three values form the closing lines of the default messages: name and phone on one line,
// the opening hours on the next. The expected texts below repeat them exactly.
void seedShop(const LiveServer& s) {
  const Reply r = s.call("PATCH", "/api/store/profile",
                         R"({"storeName":"Atelier Oran","phone":"0550 11 22 33","openingHours":"9h-19h"})");
  ASSERT_EQ(r.status, 200) << r;
}

TEST(ApiNotify, MessageForEachStatusAndLanguage) {
  // Amounts are grouped with a no-break space, which looks like a plain one in a failure message
  // but is a different character.
  const std::string nb = "\u00A0";
  struct Case {
    const char* status;
    const char* lang;
    std::string text;
  };
  const Case cases[] = {
      {"COMPLETED", "fr",
       "Bonjour Amine, votre iPhone 12 est prêt. Vous pouvez venir le récupérer avec le ticket TR-0001. "
       "Reste à payer : 7" + nb + "500 DA.\nAtelier Oran 0550 11 22 33\n9h-19h"},
      {"COMPLETED", "ar",
       "مرحبا Amine، جهازك iPhone 12 جاهز. يمكنك المجيء لاستلامه بالوصل TR-0001. الباقي للدفع: 7" + nb +
           "500 د.ج.\nAtelier Oran 0550 11 22 33\n9h-19h"},
      {"NOT_REPAIRED", "fr",
       "Bonjour Amine, nous n'avons pas pu réparer votre iPhone 12 (ticket TR-0001). Vous pouvez venir le "
       "récupérer.\nAtelier Oran 0550 11 22 33\n9h-19h"},
      {"NOT_REPAIRED", "ar",
       "مرحبا Amine، للأسف لم نتمكن من تصليح جهازك iPhone 12 (الوصل TR-0001). يمكنك المجيء لاستلامه.\n"
       "Atelier Oran 0550 11 22 33\n9h-19h"},
  };
  for (const Case& c : cases) {
    // A new server for each row restarts the ticket numbers, and the expected texts all name
    // TR-0001.
    LiveServer s;
    seedShop(s);
    // 8500 less the deposit of 1000 leaves the 7500 in the COMPLETED texts; the NOT_REPAIRED texts
    // name no amount. In the links the phone's leading 0 gives way to the country code 213, with a
    // "+" for the SMS link alone.
    Json body = {{"deviceModel", "iPhone 12"}, {"customerName", "Amine"}, {"customerPhone", "0551 23 45 67"},
                 {"price", 8500}, {"deposit", 1000}, {"customerLanguage", c.lang}};
    const Json made = intake(s, body);
    ASSERT_EQ(act(s, "POST", made["id"], "status", {{"status", c.status}}).status, 200);
    const Reply r = act(s, "GET", made["id"], "message");
    ASSERT_EQ(r.status, 200) << c.status << " " << c.lang << ": " << r;
    // The expected links are encoded by the same function the views offer, so this proves that
    // they carry the whole text, not that the encoding itself is right.
    const std::string enc = encodeQueryValue(c.text);
    // Members in this order: the text, then the two links.
    EXPECT_EQ(r.body, nlohmann::ordered_json({{"text", c.text}, {"whatsapp", "https://wa.me/213551234567?text=" + enc},
                            {"sms", "sms:+213551234567?body=" + enc}})
                              .dump() + "\n")
        << c.status << " " << c.lang;
  }
}

TEST(ApiNotify, MessageRefusalsAndPhonesWithoutLinks) {
  LiveServer s;
  // A repair just taken in has a status without a message, which is a 400, whereas an unknown id
  // is a 404.
  const Json open = intake(s, {{"customerPhone", "0551234567"}});
  Reply r = act(s, "GET", open["id"], "message");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["message"], "NO_MESSAGE_FOR_STATUS");
  r = act(s, "GET", "nothere", "message");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.json()["message"], "REPAIR_NOT_FOUND");
  EXPECT_EQ(act(s, "POST", open["id"], "message").status, 404);

  // None, five and eight digits: too few for a link. The repair still has its message, to be read
  // out or copied.
  for (const char* phone : {"", "12345", "0551 23 45"}) {
    const Json made = intake(s, {{"customerPhone", phone}});
    ASSERT_EQ(act(s, "POST", made["id"], "status", {{"status", "COMPLETED"}}).status, 200);
    r = act(s, "GET", made["id"], "message");
    ASSERT_EQ(r.status, 200) << phone << ": " << r;
    const Json m = r.json();
    EXPECT_TRUE(m.contains("text")) << phone;
    // The link members must be absent, not null or empty.
    EXPECT_FALSE(m.contains("whatsapp")) << phone;
    EXPECT_FALSE(m.contains("sms")) << phone;
  }
}

TEST(ApiNotify, TemplatesAreEditedInTheProfile) {
  struct Case {
    const char* name;
    Json templates;
    std::string used;  // the French message of a ready repair afterwards
  };
  // No deposit is taken in this test, so the full 8500 is still owed. The shop's closing lines are
  // left off here and added by the rows that expect the default.
  const std::string fallback = "Bonjour Amine, votre iPhone 12 est prêt. Vous pouvez venir le récupérer avec le "
                               "ticket TR-0001. Reste à payer : 8\u00A0500 DA.";
  const Case cases[] = {
      {"the shop's text with every placeholder",
       {{"COMPLETED", {{"fr", "{client}|{appareil}|{reference}|{reste}|{magasin}|{telephone}|{horaires}"}}}},
       "Amine|iPhone 12|TR-0001|8\u00A0500 DA|Atelier|0550|Sam-Jeu"},
      {"an unknown placeholder stays as written", {{"COMPLETED", {{"fr", "Code {code} pour {client}"}}}},
       "Code {code} pour Amine"},
      {"spaces around are trimmed", {{"COMPLETED", {{"fr", "  Prêt  \n"}}}}, "Prêt"},
      {"an empty text is the default again", {{"COMPLETED", {{"fr", ""}}}}, fallback + "\nAtelier 0550\nSam-Jeu"},
      {"another language or status leaves it", {{"COMPLETED", {{"ar", "جاهز"}}}, {"NOT_REPAIRED", {{"fr", "Non"}}}},
       fallback + "\nAtelier 0550\nSam-Jeu"},
      {"a text of another type is left out", {{"COMPLETED", {{"fr", 12}}}}, fallback + "\nAtelier 0550\nSam-Jeu"},
      {"member names match whatever their case", {{"completed", {{"FR", "Casse {client}"}}}}, "Casse Amine"},
  };
  for (const Case& c : cases) {
    // Each row needs its own server, both for ticket TR-0001 and so that no template from the row
    // before is still stored.
    LiveServer s;
    ASSERT_EQ(s.call("PATCH", "/api/store/profile", R"({"storeName":"Atelier","phone":"0550","openingHours":"Sam-Jeu"})").status, 200);
    const Json made = intake(s, {{"customerName", "Amine"}, {"deviceModel", "iPhone 12"}, {"price", 8500},
                                 {"customerLanguage", "fr"}});
    ASSERT_EQ(act(s, "POST", made["id"], "status", {{"status", "COMPLETED"}}).status, 200);
    // The template changes after the repair was completed, and the message asked for next already
    // uses it. The text is thus made from the current templates at the time of asking, not fixed
    // when the status changed.
    const Reply patched = s.call("PATCH", "/api/store/profile", Json{{"messageTemplates", c.templates}}.dump());
    ASSERT_EQ(patched.status, 200) << c.name << ": " << patched;
    // A templates-only body is not the settings form: the shop's texts stay.
    EXPECT_EQ(patched.json()["name"], "Atelier") << c.name;
    EXPECT_EQ(patched.json()["openingHours"], "Sam-Jeu") << c.name;
    EXPECT_EQ(act(s, "GET", made["id"], "message").json()["text"], c.used) << c.name;
  }
}

TEST(ApiNotify, TemplatesInTheDocumentAndTheirLimit) {
  LiveServer s;
  Reply r = s.call("PATCH", "/api/store/profile",
                   Json{{"messageTemplates", {{"NOT_REPAIRED", {{"ar", "نص"}}}}}}.dump());
  ASSERT_EQ(r.status, 200) << r;
  // One text was stored, but the document gives all four: the texts not set are filled in with
  // their defaults, so a reader of the profile needs no defaults of its own.
  Json t = r.json()["messageTemplates"];
  EXPECT_EQ(t["NOT_REPAIRED"]["ar"], "نص");
  EXPECT_EQ(t["NOT_REPAIRED"]["fr"], domain::defaultTemplate("NOT_REPAIRED", "fr"));
  EXPECT_EQ(t["COMPLETED"]["ar"], domain::defaultTemplate("COMPLETED", "ar"));
  // Just the two statuses that have a message appear here. A template for a third status would
  // change this count.
  EXPECT_EQ(t.size(), 2u);

  // The language switch and the settings form leave the templates alone.
  for (const char* body : {R"({"lang":"ar"})", R"({"storeName":"X","city":"Oran"})"}) {
    r = s.call("PATCH", "/api/store/profile", body);
    EXPECT_EQ(r.json()["messageTemplates"]["NOT_REPAIRED"]["ar"], "نص") << body;
  }

  // 1001 is the first length refused, as the 1000 accepted at the end shows. The body also renames
  // the shop to "Y", to show that the valid half of a refused body is not stored either.
  for (std::size_t size : {1001u, 5000u}) {
    r = s.call("PATCH", "/api/store/profile",
               Json{{"storeName", "Y"}, {"messageTemplates", {{"COMPLETED", {{"fr", std::string(size, 'x')}}}}}}.dump());
    EXPECT_EQ(r.status, 400) << size;
    EXPECT_EQ(r.json()["message"], "TEMPLATE_TOO_LONG");
    const Json doc = s.call("GET", "/api/store/profile").json();
    // "X" comes from the settings form sent in the loop above, so the two loops have to stay in
    // this order.
    EXPECT_EQ(doc["name"], "X") << "nothing of a refused body is kept";
    EXPECT_EQ(doc["messageTemplates"]["COMPLETED"]["fr"], domain::defaultTemplate("COMPLETED", "fr"));
  }
  // The letters are plain ASCII, so this does not tell whether the limit counts bytes or
  // characters.
  r = s.call("PATCH", "/api/store/profile",
             Json{{"messageTemplates", {{"COMPLETED", {{"fr", std::string(1000, 'x')}}}}}}.dump());
  EXPECT_EQ(r.status, 200);
}

TEST(ApiNotify, NotifiedRecordsAnEventAndTheTime) {
  // Both channels lead to the same record and differ just in the French note.
  for (const auto& [channel, note] : {std::pair{"whatsapp", "Client prévenu par WhatsApp"},
                                      std::pair{"sms", "Client prévenu par SMS"}}) {
    LiveServer s;
    const Json made = intake(s, {{"customerPhone", "0551234567"}});
    const Json ready = act(s, "POST", made["id"], "status", {{"status", "COMPLETED"}}).json();
    // Intake and the status change may have left wake signals behind. They are taken out first, or
    // the check after the request could be met by an old one.
    while (s.wake().tryReceive()) {
    }
    const Reply r = act(s, "POST", made["id"], "notified", {{"channel", channel}});
    ASSERT_EQ(r.status, 200) << channel << ": " << r;
    EXPECT_TRUE(s.wake().tryReceive()) << channel;
    const Json v = r.json();
    EXPECT_EQ(v["status"], "COMPLETED");
    // Telling the customer is not a change of status: the event goes from COMPLETED to COMPLETED,
    // and the time of the last real change stays as it was.
    EXPECT_EQ(v["statusChangedAt"], ready["statusChangedAt"]);
    ASSERT_EQ(v["history"].size(), ready["history"].size() + 1);
    const Json event = v["history"].back();
    EXPECT_EQ(event["fromStatus"], "COMPLETED");
    EXPECT_EQ(event["toStatus"], "COMPLETED");
    EXPECT_EQ(event["note"], note);
    EXPECT_TRUE(v["notifiedAt"].is_string());
    // The repair and its event must hold the very same time, so one clock reading has to serve
    // both; two readings could fall apart.
    EXPECT_EQ(v["notifiedAt"], event["createdAt"]);
    EXPECT_EQ(act(s, "GET", made["id"], "").json()["notifiedAt"], v["notifiedAt"]);
    // The queued copy of the repair has to carry the time as well, not just the view.
    EXPECT_NE(queued(s, made["id"]).find("\"notifiedAt\""), std::string::npos);
  }
}

TEST(ApiNotify, NotifiedRefusesAnUnknownChannel) {
  LiveServer s;
  const Json made = intake(s, {{"customerPhone", "0551234567"}});
  const Json before = act(s, "GET", made["id"], "").json();
  // The channel must match exactly, so capitals with a trailing space fail. A number, a missing
  // member and a misspelt member name give the same code as an unknown channel.
  for (const Json& body : {Json{{"channel", "email"}}, Json{{"channel", "WhatsApp "}}, Json{{"channel", 1}},
                           Json::object(), Json{{"chanel", "sms"}}}) {
    // Emptied before each request, so that a signal found afterwards could come only from the
    // refused one.
    while (s.wake().tryReceive()) {
    }
    const Reply r = act(s, "POST", made["id"], "notified", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.json()["message"], "INVALID_CHANNEL") << body;
    EXPECT_FALSE(s.wake().tryReceive()) << body;
  }
  // The whole view is compared, history included, so an event added by a refused request would
  // show.
  EXPECT_EQ(act(s, "GET", made["id"], "").json(), before);
  // The channel is valid here, which leaves the unknown id as the one reason to refuse.
  EXPECT_EQ(act(s, "POST", "nothere", "notified", {{"channel", "sms"}}).json()["message"], "REPAIR_NOT_FOUND");
  EXPECT_EQ(act(s, "GET", made["id"], "notified").status, 404);
}

TEST(ApiNotify, CustomerLanguageAtIntakeAndEdit) {
  struct Case {
    const char* name;
    const char* shopLang;  // the interface's language, as the language switch stores it
    Json body;
    int status;
    Json language;  // the view's "customerLanguage", or the error code
  };
  const Case cases[] = {
      {"chosen French", "ar", {{"customerLanguage", "fr"}}, 201, "fr"},
      {"chosen Arabic", "fr", {{"customerLanguage", "ar"}}, 201, "ar"},
      {"left out: the interface's language", "ar", Json::object(), 201, "ar"},
      {"empty: the interface's language", "fr", {{"customerLanguage", ""}}, 201, "fr"},
      {"another type reads as left out", "ar", {{"customerLanguage", 3}}, 201, "ar"},
      {"member name in other letters", "fr", {{"CustomerLanguage", "ar"}}, 201, "ar"},
      {"an unknown language", "fr", {{"customerLanguage", "en"}}, 400, "INVALID_LANGUAGE"},
      {"a language in capitals", "fr", {{"customerLanguage", "AR"}}, 400, "INVALID_LANGUAGE"},
  };
  for (const Case& c : cases) {
    LiveServer s;
    // The shop's language is set before the intake, since it is what a repair without a chosen
    // language falls back on.
    ASSERT_EQ(s.call("PATCH", "/api/store/profile", Json{{"lang", c.shopLang}}.dump()).status, 200);
    Json body = {{"deviceModel", "A52"}, {"issue", "Ecran"}, {"technicianName", "Karim"}};
    // Adds the row's members to a body that is otherwise complete. Keys differ by case in this
    // JSON type, so "CustomerLanguage" goes out in just that spelling and the server has to match
    // it.
    body.update(c.body);
    const Reply r = s.call("POST", "/api/repairs", body.dump());
    ASSERT_EQ(r.status, c.status) << c.name << ": " << r;
    if (c.status == 201) {
      EXPECT_EQ(r.json()["customerLanguage"], c.language) << c.name;
      // Dumping the expected language keeps its quotes, so the search is for a complete member
      // such as "customerLanguage":"ar".
      EXPECT_NE(queued(s, r.json()["id"]).find("\"customerLanguage\":" + c.language.dump()), std::string::npos)
          << c.name;
    } else {
      EXPECT_EQ(r.json()["message"], c.language) << c.name;
      // A refused intake must leave no repair behind, so the list is still empty.
      EXPECT_EQ(s.call("GET", "/api/repairs").json()["total"], 0) << c.name;
    }
  }

  LiveServer s;
  const Json made = intake(s, {{"customerLanguage", "fr"}, {"customerName", "Amine"}});
  Reply r = act(s, "PATCH", made["id"], "", {{"customerLanguage", "ar"}});
  EXPECT_EQ(r.json()["customerLanguage"], "ar");
  // The new name is valid and the language is not. The edit is refused as a whole: the checks
  // below find the old name and the language from the edit before.
  r = act(s, "PATCH", made["id"], "", {{"customerLanguage", "de"}, {"customerName", "Autre"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["message"], "INVALID_LANGUAGE");
  const Json now = act(s, "GET", made["id"], "").json();
  EXPECT_EQ(now["customerLanguage"], "ar");
  EXPECT_EQ(now["customer"]["name"], "Amine");
  r = act(s, "PATCH", made["id"], "", {{"notes", "rien"}});
  EXPECT_EQ(r.json()["customerLanguage"], "ar") << "an edit without it keeps it";
}

TEST(ApiNotify, OneCustomersRepairsNewestFirst) {
  LiveServer s;
  // The intake times are spread over six days, three days and now, so newest first is a different
  // order from the one in which the repairs are created here.
  const std::string week = nowMinus(std::chrono::hours{24 * 6});
  // Paid in full, so it adds 5000 to what was spent and nothing to what is owed.
  const Json oldest = intake(s, {{"customerPhone", "0551234567"}, {"customerName", "Amine"}, {"price", 5000},
                                 {"deposit", 5000}, {"at", week}});
  // The same phone in its international form, which must lead to the same customer. Nothing was
  // paid, and a device that could not be repaired owes nothing, so its price of 4000 appears in
  // neither sum.
  const Json notRepaired = intake(s, {{"customerPhone", "+213 551 23 45 67"}, {"price", 4000},
                                      {"at", nowMinus(std::chrono::hours{24 * 3})}});
  ASSERT_EQ(act(s, "POST", notRepaired["id"], "status", {{"status", "NOT_REPAIRED"}}).status, 200);
  // Leaves 2500 owed and adds 500 spent, which makes the totals 2500 and 5500. The name differs
  // from the first repair's, but the phone decides who the customer is.
  const Json newest = intake(s, {{"customerPhone", "0551 23 45 67"}, {"customerName", "amine b"}, {"price", 3000},
                                 {"deposit", 500}});
  // The same name under another phone is another customer and must not appear in the list.
  intake(s, {{"customerPhone", "0660000000"}, {"customerName", "Amine"}});
  // Without a phone the name becomes the key. The next intake has the same name in small letters
  // but also a phone, so it does not belong to this key.
  const Json byName = intake(s, {{"customerName", "Sara K"}});
  intake(s, {{"customerName", "sara k"}, {"customerPhone", "0770000000"}});
  const Json slashed = intake(s, {{"customerName", "Ali/Omar"}});
  // Deleted at once; it shares the phone, so it would show up in the list if deleted repairs were
  // not left out.
  const Json gone = intake(s, {{"customerPhone", "0551234567"}});
  ASSERT_EQ(act(s, "DELETE", gone["id"], "").status, 200);

  struct Case {
    // Put into the path as it stands, so spaces and slashes are already percent-encoded.
    std::string key;
    std::vector<Json> ids;
    std::int64_t owed, spent;
  };
  const Case cases[] = {
      {"0551234567", {newest["id"], notRepaired["id"], oldest["id"]}, 2500, 5500},
      {"00213551234567", {newest["id"], notRepaired["id"], oldest["id"]}, 2500, 5500},
      {"0551%2023%2045%2067", {newest["id"], notRepaired["id"], oldest["id"]}, 2500, 5500},
      {"name:Sara%20K", {byName["id"]}, 0, 0},
      {"name:SARA%20k", {byName["id"]}, 0, 0},
      {"name:Amine", {}, 0, 0},  // every Amine has a phone
      {"name:ali%2Fomar", {slashed["id"]}, 0, 0},  // a name may hold the path's separator
      {"0999999999", {}, 0, 0},
      {"name:", {}, 0, 0},
      {"abc", {}, 0, 0},
  };
  // A key that matches nobody, even one with no usable phone or name, is an empty list with zero
  // sums and status 200, not a 404.
  for (const Case& c : cases) {
    const Reply r = s.call("GET", "/api/customers/" + c.key + "/repairs");
    ASSERT_EQ(r.status, 200) << c.key << ": " << r;
    const Json doc = r.json();
    std::vector<Json> ids;
    for (const Json& v : doc["items"]) ids.push_back(v["id"]);
    // Vectors compare item by item, so this checks the order as well as the members.
    EXPECT_EQ(ids, c.ids) << c.key;
    EXPECT_EQ(doc["owed"], c.owed) << c.key;
    EXPECT_EQ(doc["spent"], c.spent) << c.key;
    // Each item is the whole view, payments and history included, as the
    // repair's own route answers it.
    for (const Json& v : doc["items"]) {
      const Reply own = s.call("GET", "/api/repairs/" + v["id"].get<std::string>());
      ASSERT_EQ(own.status, 200) << own;
      EXPECT_EQ(v, own.json()) << c.key;
    }
  }
  // The route needs GET, a key that is not empty, and a path ending in "repairs" without a slash
  // after it.
  for (const auto& [method, path] : {std::pair{"POST", "/api/customers/0551234567/repairs"},
                                     std::pair{"GET", "/api/customers/0551234567"},
                                     std::pair{"GET", "/api/customers//repairs"},
                                     std::pair{"GET", "/api/customers/repairs"},
                                     std::pair{"GET", "/api/customers/0551234567/repairs/"}}) {
    const Reply r = s.call(method, path);
    EXPECT_EQ(r.status, 404) << method << " " << path << ": " << r;
  }
  // The same path that worked above, now without a session, so the 401 is due to that alone.
  EXPECT_EQ(s.anon("GET", "/api/customers/0551234567/repairs").status, 401);
}

}  // namespace
}  // namespace norvane::repairtest
