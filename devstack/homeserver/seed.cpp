// Demo data: users, bridge bots and rooms that exercise the client (a group with enough history
// to page, a direct chat recorded in m.direct, rooms classified at ordinals 3 and 5, a room with
// an upcoming meeting). Written once per data file; the seed password is refreshed every start.
#include "../core/random.hpp"
#include "homeserver.hpp"
#include "server.hpp"


namespace devstack::homeserver {

namespace {

constexpr std::int64_t minute = 60'000, hour = 60 * minute, day = 24 * hour;

// The classification content as the change dialog writes it, with the catalogue's Dutch labels
// and rules for the level (backend/catalog.cpp).
json classification(const std::string& level, const std::string& label, const std::string& color, bool archive,
                     bool federation, int retention, const std::string& by, const std::string& justification,
                     std::int64_t at) {
  return {{"level", level},        {"levelLabel", label},      {"color", color},
          {"federationAllowed", federation}, {"archiveRequired", archive}, {"retentionDays", retention},
          {"setBy", by},           {"justification", justification}, {"timestamp", core::iso8601_utc(at)}};
}

// Group rooms as the client creates them: every member may record the call they join or leave.
json members_record_calls() {
  json events = default_event_levels();
  events["eu.velmora.call"] = 0;
  return {{"events", events}};
}

}  // namespace

void seed_demo(core::Stack& stack, Service& service) {
  auto& hs = static_cast<Homeserver&>(service);
  auto& db = stack.db();
  const std::string& password = stack.settings().seed_password;

  const std::string alice = hs.ensure_user("alice", "Alice de Vries");
  const std::string bob = hs.ensure_user("bob", "Bob Jansen");
  const std::string carol = hs.ensure_user("carol", "Carol Bakker");
  for (const auto& [bot, name] : {std::pair{"whatsappbot", "WhatsApp bridge bot"}, {"signalbot", "Signal bridge bot"},
                                  {"telegrambot", "Telegram bridge bot"}})
    hs.ensure_user(bot, name);
  // Refreshed on every start, so the printed or given password is the one that works.
  for (const auto& u : {alice, bob, carol}) hs.set_password(u, password);

  if (db.meta("homeserver.seeded")) return;

  db.transaction([&] {
    const std::int64_t now = hs.now_ms();
    auto join_all = [&](const std::string& room, std::initializer_list<std::string> users) {
      for (const auto& u : users) hs.join(room, u);
    };
    auto at = [&](std::int64_t ms) { hs.set_time_override(ms); };

    // A group with a long history, so the client pages back several times.
    at(now - 4 * day);
    std::string group = hs.create_room(alice, {{"name", "Projectteam Digitale Overheid"},
                                               {"topic", "Afstemming over de nieuwe digitale dienstverlening"},
                                               {"preset", "private_chat"},
                                               {"invite", {bob, carol}},
                                               {"power_level_content_override", members_record_calls()}});
    join_all(group, {bob, carol});
    const char* lines[] = {"Goedemorgen allemaal!", "Wie heeft de notulen van gisteren?", "Ik stuur ze zo door.",
                           "De planning staat in de gedeelde map.", "Prima, dank je.", "Zullen we vrijdag afstemmen?",
                           "Vrijdag om tien uur past mij.", "Ik zet het in de agenda."};
    const std::string senders[] = {alice, bob, carol};
    const int history = 120;
    for (int i = 0; i < history; ++i) {
      std::string text = std::string(lines[i % 8]) + " (" + std::to_string(i + 1) + ")";
      hs.send(group, senders[i % 3], "m.room.message", {{"msgtype", "m.text"}, {"body", text}}, std::nullopt,
              now - 3 * day + i * 10 * minute);
    }

    // A direct chat, recorded in m.direct on both sides.
    at(now - 3 * hour);
    std::string direct = hs.create_room(alice, {{"preset", "trusted_private_chat"}, {"is_direct", true}, {"invite", {bob}}});
    hs.join(direct, bob);
    hs.set_time_override(0);
    hs.set_account_data(alice, "", "m.direct", {{bob, {direct}}});
    hs.set_account_data(bob, "", "m.direct", {{alice, {direct}}});
    hs.send(direct, bob, "m.room.message", {{"msgtype", "m.text"}, {"body", "Hoi Alice, heb je even tijd?"}}, std::nullopt,
            now - 2 * hour);
    hs.send(direct, alice, "m.room.message", {{"msgtype", "m.text"}, {"body", "Ja hoor, bel me maar."}}, std::nullopt,
            now - 2 * hour + 5 * minute);

    // Classified rooms at ordinal 3 (DEPV) and 5 (STGG).
    at(now - 2 * day);
    std::string depv = hs.create_room(alice, {{"name", "Beleidsoverleg Cyberweerbaarheid"},
                                              {"topic", "Departementaal vertrouwelijk overleg"},
                                              {"invite", {bob, carol}},
                                              {"power_level_content_override", members_record_calls()}});
    join_all(depv, {bob, carol});
    hs.send(depv, alice, "eu.velmora.classification",
            classification("DEPV", "Departementaal vertrouwelijk", "#FFCC00", true, false, 3650, alice,
                           "Bevat beleidsvoorstellen in voorbereiding", now - day),
            "", now - day);
    hs.send(depv, bob, "m.room.message", {{"msgtype", "m.text"}, {"body", "Het conceptadvies staat klaar voor review."}},
            std::nullopt, now - day + hour);

    at(now - 2 * day);
    std::string stgg = hs.create_room(alice, {{"name", "Crisisteam Stg. Geheim"},
                                              {"invite", {carol}},
                                              {"power_level_content_override", members_record_calls()}});
    hs.join(stgg, carol);
    hs.send(stgg, alice, "eu.velmora.classification",
            classification("STGG", "Stg. Geheim", "#FF3B30", true, false, 7300, alice,
                           "Staatsgeheime informatie over de crisisaanpak", now - 20 * hour),
            "", now - 20 * hour);
    hs.send(stgg, carol, "m.room.message", {{"msgtype", "m.text"}, {"body", "Lagebeeld volgt om 16:00 uur."}},
            std::nullopt, now - 19 * hour);

    // A room with an upcoming meeting tomorrow at 10:00 UTC.
    at(now - day);
    std::string meeting_room = hs.create_room(bob, {{"name", "Wekelijks teamoverleg"},
                                                    {"topic", "Vaste overleg van het team"},
                                                    {"invite", {alice, carol}},
                                                    {"power_level_content_override", members_record_calls()}});
    join_all(meeting_room, {alice, carol});
    std::int64_t start = (now / day + 1) * day + 10 * hour;
    std::string meeting_id = core::uuid4();
    hs.send(meeting_room, bob, "eu.velmora.meeting",
            {{"meeting_id", meeting_id},
             {"title", "Teamoverleg"},
             {"description", "Voortgang, planning en rondvraag"},
             {"start_time", core::iso8601_utc(start)},
             {"end_time", core::iso8601_utc(start + hour)},
             {"organizer", bob},
             {"organizer_name", "Bob Jansen"},
             {"status", "scheduled"}},
            meeting_id, now - 3 * hour);
    hs.send(meeting_room, bob, "m.room.message",
            {{"msgtype", "m.text"}, {"body", "Ik heb het overleg van morgen ingepland."}}, std::nullopt, now - 3 * hour);

    hs.set_time_override(0);
    db.set_meta("homeserver.seeded", "1");
  });
}

}  // namespace devstack::homeserver
