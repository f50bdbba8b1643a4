// Answering one fact request of an AI client: the client's grant is read again
// on the connection the caller holds (so a grant changed or revoked while the
// person was being asked is the one that counts), the producer of the request
// runs behind the gate, and the disclosure row is written before the text is
// handed back.
//
// Thread safety: runs on the connection of its caller, who holds the database
// lock for the whole answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "sharing/bridge_messages.h"
#include "sharing/gate.h"
#include "sharing/grants.h"

namespace quill {

using FactProducer = FactAnswer (*)(Connection&, const Grant&);

// The producer of a fact request; nothing for the greeting and
// what_can_you_see, which the bridge answers itself.
FactProducer fact_producer(Request request);

// The rung a fact request needs; the bridge asks the person only when the
// grant reaches it. REQUIRES: fact_producer(request) is set.
Tier required_tier(Request request);

// REQUIRES: fact_producer(request) is set; the caller holds the database lock.
// `asked`: the person's answer on screen ("once" or "for_this_session"), or
// empty when nobody was asked. A grant that asks each time (or was given in an
// earlier run) goes through the status check when the person said yes, and
// also when its tier is too low anyway (so the refusal names the tier, not the
// status); it is never answered unasked. With an answer the scope gains
// "asked", and "once" marks a share "allowed_once"; a producer's refusal stays
// a refusal.
std::string answer_fact_request(Connection& conn, const std::string& client_id, const std::string& session_id,
                                const std::optional<std::string>& program, Request request, std::string_view asked);

}  // namespace quill
