/*
 * Holds the classification levels as a compile-time table and turns them into JSON on request. The
 * locale only selects between the two sets of texts in each row; codes, colours and rules are the
 * same for both. Nothing is cached or changed, so each call builds a fresh array.
 */
#include "backend/catalog.hpp"

#include <array>
#include <cctype>
#include <string>

namespace devstack::backend {
namespace {

struct Text {
  const char* label;
  const char* description;
};

// The table below fills these members by position, so a new or moved member means changing each
// row. Retention counts years of 365 days: 1825 is five years and 36500 a hundred.
struct Level {
  const char* code;
  int ordinal;
  const char* color;
  bool archiving_required;
  bool federation_allowed;
  int retention_days;
  Text nl;
  Text en;
};

// Ordinals 1-2 are ordinary government information (open and internal use),
// 3 is the departmental level of the BIR, 4-6 the state-secret grades of the
// VIR-BI. Federation stops where information may no longer leave our own
// infrastructure; everything above public must be archived (Archiefwet).
constexpr std::array<Level, 6> kLevels{{
    {"PUBLIC", 1, "#34C759", false, true, 365,
     {"Openbaar", "Informatie die zonder bezwaar openbaar gemaakt mag worden."},
     {"Public", "Information that may be made public without objection."}},
    {"INTERNAL", 2, "#007AFF", true, true, 1825,
     {"Intern gebruik", "Alleen voor medewerkers van de rijksoverheid en ketenpartners."},
     {"Internal use", "Only for government staff and chain partners."}},
    {"DEPV", 3, "#FFCC00", true, false, 3650,
     {"Departementaal vertrouwelijk", "Kennisname door onbevoegden kan het belang van het departement schaden."},
     {"Departmental confidential", "Disclosure to unauthorised persons may harm the ministry's interests."}},
    {"STGC", 4, "#FF9500", true, false, 7300,
     {"Stg. Confidentieel", "Staatsgeheim: kennisname door onbevoegden kan de belangen van de Staat schaden."},
     {"State secret confidential", "State secret: disclosure may harm the interests of the State."}},
    {"STGG", 5, "#FF3B30", true, false, 7300,
     {"Stg. Geheim", "Staatsgeheim: kennisname door onbevoegden kan de belangen van de Staat ernstig schaden."},
     {"State secret secret", "State secret: disclosure may seriously harm the interests of the State."}},
    {"STGZG", 6, "#AF52DE", true, false, 36500,
     {"Stg. Zeer Geheim", "Staatsgeheim: kennisname door onbevoegden kan de belangen van de Staat zeer ernstig schaden."},
     {"State secret top secret", "State secret: disclosure may very seriously harm the interests of the State."}},
}};

// Accepts "en" alone or followed by a subtag, in either case: "en-GB" and "EN_us" pass, "eng" does
// not, because its third character is no separator. The size tests come first so that no index
// runs past the end of a short or empty locale.
bool is_english(std::string_view locale) {
  return locale.size() >= 2 && std::tolower(static_cast<unsigned char>(locale[0])) == 'e' &&
         std::tolower(static_cast<unsigned char>(locale[1])) == 'n' && (locale.size() == 2 || locale[2] == '-' || locale[2] == '_');
}

}  // namespace

nlohmann::json catalog_levels(std::string_view locale) {
  const bool english = is_english(locale);
  auto levels = nlohmann::json::array();
  // The answer keeps the table's order, so the rows must stay sorted by ordinal.
  for (const auto& level : kLevels) {
    const auto& text = english ? level.en : level.nl;
    // isActive is the same for each level, as the table has no flag for it.
    levels.push_back({{"code", level.code},
                      {"label", text.label},
                      {"description", text.description},
                      {"color", level.color},
                      {"ordinal", level.ordinal},
                      {"isActive", true},
                      {"archivingRequired", level.archiving_required},
                      {"federationAllowed", level.federation_allowed},
                      {"retentionDays", level.retention_days}});
  }
  return levels;
}

}  // namespace devstack::backend
