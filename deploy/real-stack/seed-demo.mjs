// The demo data of the real-stack profile, made through Synapse's Client-Server API as the local
// stack makes its own: a group with 120 messages of history, a direct chat in m.direct, rooms
// classified at DEPV and STGG, a room with a meeting tomorrow at 10:00 UTC, the bridge bots and a
// bridged chat. A homeserver keeps the time an event arrives, so the history is dated now.
//
//   node deploy/real-stack/seed-demo.mjs      (reads the environment below; used by scripts/real-stack.sh)
import { randomUUID } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { synapseClient } from './synapse.mjs';

const DAY = 86_400_000;
const HOUR = 3_600_000;

function classification(level, levelLabel, color, retentionDays, setBy, justification) {
  return {
    level, levelLabel, color, federationAllowed: false, archiveRequired: true, retentionDays, setBy, justification,
    timestamp: new Date().toISOString(),
  };
}

export async function seedDemo(synapse) {
  const users = {};
  const names = {
    alice: 'Alice de Vries', bob: 'Bob Jansen', carol: 'Carol Bakker',
    whatsappbot: 'WhatsApp bridge bot', signalbot: 'Signal bridge bot', telegrambot: 'Telegram bridge bot',
  };
  for (const [username, displayname] of Object.entries(names)) {
    users[username] = await synapse.login(username, { deviceName: 'demo seed' });
    await synapse.matrix(users[username], 'PUT', `/profile/${encodeURIComponent(users[username].userId)}/displayname`, { displayname });
  }
  const { alice, bob, carol } = users;
  const id = (session) => session.userId;
  let txn = 0;
  const send = (session, room, type, content) =>
    synapse.matrix(session, 'PUT', `/rooms/${encodeURIComponent(room)}/send/${type}/seed${++txn}`, content);
  const state = (session, room, type, key, content) =>
    synapse.matrix(session, 'PUT', `/rooms/${encodeURIComponent(room)}/state/${type}/${encodeURIComponent(key)}`, content);
  const text = (session, room, body) => send(session, room, 'm.room.message', { msgtype: 'm.text', body });
  async function room(creator, options, members) {
    const { room_id: roomId } = await synapse.matrix(creator, 'POST', '/createRoom', { ...options, invite: members.map(id) });
    for (const member of members) await synapse.matrix(member, 'POST', `/rooms/${encodeURIComponent(roomId)}/join`, {});
    return roomId;
  }
  // Group rooms as the client creates them: every member may record the call they join or leave.
  async function membersRecordCalls(creator, roomId) {
    const levels = await synapse.matrix(creator, 'GET', `/rooms/${encodeURIComponent(roomId)}/state/m.room.power_levels/`);
    await state(creator, roomId, 'm.room.power_levels', '', { ...levels, events: { ...levels.events, 'eu.velmora.call': 0 } });
  }

  // A group with a long history, so the client pages back several times.
  const group = await room(alice, {
    name: 'Projectteam Digitale Overheid', topic: 'Afstemming over de nieuwe digitale dienstverlening', preset: 'private_chat',
  }, [bob, carol]);
  await membersRecordCalls(alice, group);
  const lines = ['Goedemorgen allemaal!', 'Wie heeft de notulen van gisteren?', 'Ik stuur ze zo door.',
    'De planning staat in de gedeelde map.', 'Prima, dank je.', 'Zullen we vrijdag afstemmen?',
    'Vrijdag om tien uur past mij.', 'Ik zet het in de agenda.'];
  const senders = [alice, bob, carol];
  for (let i = 0; i < 120; i++) await text(senders[i % 3], group, `${lines[i % 8]} (${i + 1})`);

  // A direct chat, recorded in m.direct on both sides.
  const direct = await room(alice, { preset: 'trusted_private_chat', is_direct: true }, [bob]);
  await synapse.matrix(alice, 'PUT', `/user/${encodeURIComponent(id(alice))}/account_data/m.direct`, { [id(bob)]: [direct] });
  await synapse.matrix(bob, 'PUT', `/user/${encodeURIComponent(id(bob))}/account_data/m.direct`, { [id(alice)]: [direct] });
  await text(bob, direct, 'Hoi Alice, heb je even tijd?');
  await text(alice, direct, 'Ja hoor, bel me maar.');

  // Classified rooms at DEPV and STGG.
  const depv = await room(alice, { name: 'Beleidsoverleg Cyberweerbaarheid', topic: 'Departementaal vertrouwelijk overleg' }, [bob, carol]);
  await membersRecordCalls(alice, depv);
  await state(alice, depv, 'eu.velmora.classification', '',
    classification('DEPV', 'Departementaal vertrouwelijk', '#FFCC00', 3650, id(alice), 'Bevat beleidsvoorstellen in voorbereiding'));
  await text(bob, depv, 'Het conceptadvies staat klaar voor review.');
  const stgg = await room(alice, { name: 'Crisisteam Stg. Geheim' }, [carol]);
  await membersRecordCalls(alice, stgg);
  await state(alice, stgg, 'eu.velmora.classification', '',
    classification('STGG', 'Stg. Geheim', '#FF3B30', 7300, id(alice), 'Staatsgeheime informatie over de crisisaanpak'));
  await text(carol, stgg, 'Lagebeeld volgt om 16:00 uur.');

  // A room with a meeting tomorrow at 10:00 UTC.
  const meetingRoom = await room(bob, { name: 'Wekelijks teamoverleg', topic: 'Vaste overleg van het team' }, [alice, carol]);
  await membersRecordCalls(bob, meetingRoom);
  const start = (Math.floor(Date.now() / DAY) + 1) * DAY + 10 * HOUR;
  const meetingId = randomUUID();
  await state(bob, meetingRoom, 'eu.velmora.meeting', meetingId, {
    meeting_id: meetingId, title: 'Teamoverleg', description: 'Voortgang, planning en rondvraag',
    start_time: new Date(start).toISOString(), end_time: new Date(start + HOUR).toISOString(),
    organizer: id(bob), organizer_name: 'Bob Jansen', status: 'scheduled',
  });
  await text(bob, meetingRoom, 'Ik heb het overleg van morgen ingepland.');

  // A chat bridged to WhatsApp.
  const bridged = await room(alice, {
    preset: 'private_chat', visibility: 'private', name: 'Jan de Vries', topic: 'Bridge: WhatsApp \u2014 +31612345678',
  }, [users.whatsappbot]);
  await text(users.whatsappbot, bridged, 'Hoi Alice, lukt het om morgen om 10 uur te bellen?');
  await text(alice, bridged, 'Ja hoor, tot morgen!');

  // The seed's own devices are not the users' sessions.
  for (const session of Object.values(users)) await synapse.matrix(session, 'POST', '/logout', {});
  return { group, direct, depv, stgg, meetingRoom, bridged };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { HOMESERVER_URL: url, JWT_SECRET_FILE, REGISTRATION_SECRET_FILE } = process.env;
  const synapse = synapseClient({
    url,
    serverName: 'velmora.local',
    jwtSecret: await readFile(JWT_SECRET_FILE, 'utf8'),
    registrationSecret: await readFile(REGISTRATION_SECRET_FILE, 'utf8'),
  });
  seedDemo(synapse).then(
    (rooms) => console.log(JSON.stringify(rooms)),
    (failure) => {
      console.error(failure.message);
      process.exit(1);
    },
  );
}
