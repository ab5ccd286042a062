#pragma once
// When a value that a receiver reports settles a pending change. An answer to a
// channel query sent before the change still shows the old value, so only the
// value asked for, or the answer tied to the change's own message, ends the wait.

#include <nlohmann/json.hpp>

namespace lintera::ssc {

// asked: the frequency in kHz (an integer) or the cleaned name. ownAnswer: the
// report carried the xid of the change's message, so whatever it shows (an adapted
// frequency, a name the receiver changed) is the receiver's answer to the change.
bool settlesChange(const nlohmann::json& asked, const nlohmann::json& reported, bool ownAnswer);

// Whether a value reported while a change waits, other than the one asked, shows where the
// receiver went: not the value it had before (the answer to a query sent before the change, or
// the receiver keeping it), nor an empty name.
bool showsWhereItWent(const nlohmann::json& before, const nlohmann::json& reported);

}  // namespace lintera::ssc
