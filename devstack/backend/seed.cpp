// The bridge part of the demo data.
#include "backend/backend.hpp"
#include "backend/internal.hpp"

namespace devstack::backend {

// Safe to repeat on each start: OR IGNORE skips a row that clashes with an existing one, so a
// status changed since then is kept.
void seed_bridges(core::Stack& stack) {
  auto& db = stack.db();
  db.transaction([&] {
    const struct {
      const char *id, *type, *name, *status;
    } bridges[] = {{"whatsapp", "WhatsApp", "WhatsApp Bridge", "Active"},
                   {"signal", "Signal", "Signal Bridge", "Active"},
                   {"telegram", "Telegram", "Telegram Bridge", "Inactive"}};
    // Counts up for skipped rows too, so the positions stay fixed: whatsapp 1, signal 2, telegram
    // 3.
    int position = 0;
    for (const auto& b : bridges)
      db.query("INSERT OR IGNORE INTO backend_bridges (id, position, type, name, status) VALUES (?,?,?,?,?)")
          .bind(b.id, ++position, b.type, b.name, b.status)
          .exec();
  });
}

// The bridges are seeded on every call, the room only while its marker is absent. The bridges come
// first, as the room's row refers to "whatsapp".
void seed_demo(core::Stack& stack, homeserver::Service& homeserver) {
  seed_bridges(stack);
  auto& db = stack.db();
  if (db.meta("backend.seed.bridged_room")) return;

  const std::string contact = "+31612345678";
  const std::string name = "Jan de Vries";
  const auto alice = homeserver.ensure_user("alice");
  const auto bot = homeserver.ensure_user("whatsappbot", "WhatsApp Bridge");
  const auto room = homeserver.create_room(
      alice, {{"preset", "private_chat"},
              {"visibility", "private"},
              {"name", name},
              {"topic", "Bridge: WhatsApp \u2014 " + contact},
              {"invite", {bot}}});
  // The invitation alone does not let the bot speak; it has to be a member before it can send.
  homeserver.join(room, bot);
  homeserver.send(room, bot, "m.room.message",
                  {{"msgtype", "m.text"}, {"body", "Hoi Alice, lukt het om morgen om 10 uur te bellen?"}});
  homeserver.send(room, alice, "m.room.message", {{"msgtype", "m.text"}, {"body", "Ja hoor, tot morgen!"}});
  db.query(
        "INSERT INTO backend_bridge_rooms (room_id, bridge_id, external_contact_id, external_display_name, "
        "classification_code, archiving_enabled, created_by, position) VALUES (?,?,?,?,?,?,?,?)")
      .bind(room, "whatsapp", contact, name, "PUBLIC", 1, alice, 1)
      .exec();
  // Written last, so the marker stands only once the room, its messages and its row have all been
  // made.
  db.set_meta("backend.seed.bridged_room", room);
}

}  // namespace devstack::backend
