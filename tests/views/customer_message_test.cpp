// The message to a customer and its links: the international form of a
// phone, the encoding of the text, the filling of a template, the money
// form and the choice of language.
#include "views/customer_message.h"

#include <gtest/gtest.h>

#include "platform/external_link.h"
#include "views/phone_links.h"

namespace norvane::views {
namespace {

// The wanted form is digits only, without plus or leading 00. A ten-digit 05, 06 or 07 number
// trades its 0 for 213, so 0551234567 becomes 213551234567, and a 0 left after +213 is dropped
// too. Spaces, dots, dashes and brackets are passed over; a letter, a line break or a plus in the
// middle refuses the whole number.
TEST(PhoneLinks, InternationalForm) {
  struct Case {
    const char* in;
    // No value means that the text is not a usable number, which is what later leaves a message
    // without links.
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"0551234567", "213551234567"},
      {"0661 23 45 67", "213661234567"},
      {"07.71.23.45.67", "213771234567"},
      {"213551234567", "213551234567"},
      {"+213 551 23 45 67", "213551234567"},
      {"00213551234567", "213551234567"},
      {"+213 0551 23 45 67", "213551234567"},
      {"+33 6 12 34 56 78", "33612345678"},
      {"0033612345678", "33612345678"},
      {"33612345678", "33612345678"},
      {"(+1) 514-555-0199", "15145550199"},
      // Not a phone number: no links.
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"0551 23 45 6x", std::nullopt},
      {"551234567", std::nullopt},      // nine digits: an Algerian number without its 0, or a mistake
      {"021234567", std::nullopt},      // a landline
      {"05512345678", std::nullopt},    // one digit too many
      {"0000000000000000", std::nullopt},
      {"+0551234567", std::nullopt},
      {"1234567890123456", std::nullopt},  // beyond the 15 digits of E.164
      {"55+1234567", std::nullopt},
      {"0551234567\n", std::nullopt},
  };
  // The brackets make outer spaces and line breaks of the input visible in a failure.
  for (const Case& c : cases) EXPECT_EQ(internationalPhone(c.in), c.want) << "[" << c.in << "]";
}

// Only letters, digits and - . _ ~ pass unchanged. Other bytes are written as % and two hex
// digits, one for each UTF-8 byte, so é (C3 A9) gives %C3%A9, and a space gives %20, not a plus.
TEST(PhoneLinks, QueryValueEncoding) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The no-break space stands in a literal of its own because a hex escape runs on through hex
  // digits: joined to "000" it would swallow the zeros.
  const Case cases[] = {
      {"Azaz09-._~", "Azaz09-._~"},
      {"a b", "a%20b"},
      {"a+b&c=d?e#f/g", "a%2Bb%26c%3Dd%3Fe%23f%2Fg"},
      {"l'écran !", "l%27%C3%A9cran%20%21"},
      {"جاهز", "%D8%AC%D8%A7%D9%87%D8%B2"},
      {"1\xc2\xa0" "000 DA", "1%C2%A0000%20DA"},
      {"ligne\nsuivante", "ligne%0Asuivante"},
      {"100%", "100%25"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeQueryValue(c.in), c.want) << c.in;
  // The two links take the same digits, but only the sms one puts a plus before them.
  EXPECT_EQ(whatsappLink("213551234567", "Bonjour Amine"), "https://wa.me/213551234567?text=Bonjour%20Amine");
  EXPECT_EQ(smsLink("213551234567", "Bonjour Amine"), "sms:+213551234567?body=Bonjour%20Amine");
}

TEST(CustomerMessage, TemplateFilling) {
  // An empty value tests what happens to the spaces around a name, and a value with a no-break
  // space must come through unchanged.
  const std::map<std::string, std::string> values{{"client", "Amine"}, {"appareil", "Galaxy A52"},
                                                   {"vide", ""}, {"reste", "1\u00A0000 DA"}};
  struct Case {
    const char* text;
    const char* want;
  };
  // Unknown names, names in another case and unclosed braces stay as typed. An empty value takes
  // the spaces before it but not those after: three before and two after leave "Bonjour  !". Lines
  // are trimmed at both ends and empty lines at the end go, while one in the middle stays.
  const Case cases[] = {
      {"Bonjour {client}, votre {appareil} est prêt.", "Bonjour Amine, votre Galaxy A52 est prêt."},
      {"{client}{client}", "AmineAmine"},
      {"Reste : {reste}", "Reste : 1\u00A0000 DA"},
      {"Code {inconnu} et {CLIENT}", "Code {inconnu} et {CLIENT}"},
      {"Accolade { seule et {client}", "Accolade { seule et Amine"},
      {"{ {client} }", "{ Amine }"},
      {"fin ouverte {client", "fin ouverte {client"},
      {"{}", "{}"},
      {"{{client}}", "{Amine}"},
      {"Bonjour {vide}, ça va", "Bonjour, ça va"},
      {"Bonjour   {vide}  !", "Bonjour  !"},
      {"{vide} début", "début"},
      {"Merci\n{vide} {vide}\n{vide}", "Merci"},
      {"a\n\n b \nc", "a\n\nb\nc"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fillTemplate(c.text, values), c.want) << c.text;
}

// Thousands are parted by no-break spaces, so an amount is not split at a line end, and the
// language changes only the currency. The smallest 64-bit value is there because its magnitude
// does not fit the signed type: it cannot simply be negated and printed.
TEST(CustomerMessage, MoneyForm) {
  struct Case {
    std::int64_t amount;
    const char* lang;
    const char* want;
  };
  const Case cases[] = {
      {0, "fr", "0 DA"},
      {999, "fr", "999 DA"},
      {1000, "fr", "1\u00A0000 DA"},
      {27000, "ar", "27\u00A0000 د.ج"},
      {1234567, "fr", "1\u00A0234\u00A0567 DA"},
      {-1500, "fr", "-1\u00A0500 DA"},
      {INT64_MIN, "fr", "-9\u00A0223\u00A0372\u00A0036\u00A0854\u00A0775\u00A0808 DA"},
  };
  for (const Case& c : cases) EXPECT_EQ(moneyText(c.amount, c.lang), c.want) << c.amount;
}

TEST(CustomerMessage, LanguageOfTheCustomerElseTheShop) {
  struct Case {
    const char* customer;
    const char* shop;
    const char* want;
  };
  // Only "ar" and "fr" count, in exactly this form. "AR" with a shop set to "de" therefore passes
  // over both and ends at "fr".
  const Case cases[] = {{"ar", "fr", "ar"}, {"fr", "ar", "fr"}, {"", "ar", "ar"},
                        {"en", "ar", "ar"}, {"", "", "fr"},    {"AR", "de", "fr"}};
  for (const Case& c : cases) {
    domain::Repair r;
    r.CustomerLanguage = c.customer;
    domain::Settings s;
    s.Lang = c.shop;
    EXPECT_EQ(messageLanguage(r, s), c.want) << c.customer << "/" << c.shop;
  }
}

// The name holds an ampersand, which would cut the link's text short if it were not encoded. Price
// and payment leave 8500 - 1000 = 7500 to pay.
domain::Repair readyRepair(const std::string& phone) {
  domain::Repair r;
  r.ID = "r1";
  r.Reference = "TR-0007";
  r.Status = "COMPLETED";
  r.CustomerName = "Amine & Co";
  r.CustomerPhone = phone;
  r.DeviceModel = "iPhone 12";
  r.Price = 8500;
  r.AmountPaid = 1000;
  return r;
}

TEST(CustomerMessage, TextAndLinksOfARepair) {
  domain::Settings s;
  s.StoreName = "Atelier";
  s.Phone = "0550 00 00 00";
  s.OpeningHours = "9h-18h";
  // One template uses the customer, device, reference, balance and shop names, so a value that is
  // missing or swapped shows in the text below.
  s.Templates["COMPLETED"]["fr"] = "{client}: {appareil} {reference}, {reste}. {magasin} {telephone} {horaires}";
  auto m = customerMessage(readyRepair("0551234567"), s);
  ASSERT_TRUE(m) << m.error().text;
  const std::string text = "Amine & Co: iPhone 12 TR-0007, 7\u00A0500 DA. Atelier 0550 00 00 00 9h-18h";
  EXPECT_EQ((*m)["text"], text);
  // Both links must carry the filled text in full; the encoder that gives the expected value has
  // its own table above.
  EXPECT_EQ((*m)["whatsapp"], "https://wa.me/213551234567?text=" + encodeQueryValue(text));
  EXPECT_EQ((*m)["sms"], "sms:+213551234567?body=" + encodeQueryValue(text));
  std::vector<std::string> keys;
  for (auto it = m->begin(); it != m->end(); ++it) keys.push_back(it.key());
  // The keys are compared in the order they are walked, so an added, missing or moved member fails
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "whatsapp", "sms"}));
  // What the page opens is what the window hands to the system, never a web view of its own.
  EXPECT_TRUE(platform::isExternalLink((*m)["whatsapp"].get<std::string>()));
  EXPECT_TRUE(platform::isExternalLink((*m)["sms"].get<std::string>()));

  // An empty phone, one too short and one that starts well but stops early have no international
  // form. The message is still made, with its text as the only member.
  for (const char* phone : {"", "12", "0551 23"}) {
    auto bare = customerMessage(readyRepair(phone), s);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->size(), 1u) << phone;
    EXPECT_TRUE(bare->contains("text")) << phone;
  }
}

// {suivi}: the customer's own address while the shop is connected and the
// repair has a code; otherwise it goes, and the spaces before it with it.
TEST(CustomerMessage, TheTrackingAddressOnlyWhenConnectedAndTheRepairHasACode) {
  domain::Settings s;
  s.Templates["COMPLETED"]["fr"] = "Votre {appareil} est prêt. Suivi : {suivi}\nA bientôt";
  // The address is joined as it stands, so a service under /base keeps that path before /s/ and
  // the code. Without address or code the line ends at "Suivi :" and the next line is kept.
  const struct {
    const char* name;
    std::string address, code, want;
  } cases[] = {
      {"connected, with a code", "https://cloud.norvane-software.dz", "23456789ABCDEFGHJKMNP",
       "Votre iPhone 12 est prêt. Suivi : https://cloud.norvane-software.dz/s/23456789ABCDEFGHJKMNP\nA bientôt"},
      {"a service with a path", "http://127.0.0.1:8080/base", "QRSTUVWXYZ23456789ABC",
       "Votre iPhone 12 est prêt. Suivi : http://127.0.0.1:8080/base/s/QRSTUVWXYZ23456789ABC\nA bientôt"},
      {"not connected", "", "23456789ABCDEFGHJKMNP", "Votre iPhone 12 est prêt. Suivi :\nA bientôt"},
      {"a repair from before codes", "https://cloud.norvane-software.dz", "",
       "Votre iPhone 12 est prêt. Suivi :\nA bientôt"},
  };
  for (const auto& c : cases) {
    domain::Repair r = readyRepair("0551234567");
    r.TrackingCode = c.code;
    auto m = customerMessage(r, s, c.address);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ((*m)["text"], c.want) << c.name;
    // The address function is checked alone as well: it gives an empty text as soon as one of its
    // two parts is empty.
    EXPECT_EQ(trackingAddress(c.address, c.code), c.address.empty() || c.code.empty() ? "" : c.address + "/s/" + c.code)
        << c.name;
  }
  // The built-in texts do not name it: a shop puts it where it wants it.
  domain::Repair r = readyRepair("0551234567");
  r.TrackingCode = "23456789ABCDEFGHJKMNP";
  // With default settings no template is set here, so an address handed in must make no difference
  // to the text.
  EXPECT_EQ(customerMessage(r, domain::Settings{}, "https://cloud.norvane-software.dz")->at("text"),
            customerMessage(r, domain::Settings{})->at("text"));
}

// Statuses match exactly: the empty one and lower-case "completed" are refused like those with
// nothing to announce, and the error is a code, not a text for the customer.
TEST(CustomerMessage, OnlyStatusesWorthTellingHaveAMessage) {
  const domain::Settings s;
  for (const char* status : {"DEPOSITED", "QUEUED", "IN_PROGRESS", "WAITING_PART", "PICKED_UP", "", "completed"}) {
    domain::Repair r = readyRepair("0551234567");
    r.Status = status;
    auto m = customerMessage(r, s);
    // It has to stop here on a message, since the next line reads the error, which only a refusal
    // has.
    ASSERT_FALSE(m) << status;
    EXPECT_EQ(m.error().text, "NO_MESSAGE_FOR_STATUS");
  }
  for (const char* status : {"COMPLETED", "NOT_REPAIRED"}) {
    domain::Repair r = readyRepair("0551234567");
    r.Status = status;
    EXPECT_TRUE(customerMessage(r, s)) << status;
  }
}

}  // namespace
}  // namespace norvane::views
