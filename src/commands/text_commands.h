// Commands over text: diff_text, diff_texts, probe_text, looks_binary.
#pragma once

#include <string>

#include "commands/dispatch.h"
#include "commands/json_reply.h"
#include "diff/compare_documents.h"

namespace sidelane::commands {

void register_text_commands(Dispatcher& dispatcher);

// Consumes the result: its lines are released as soon as they are written.
[[nodiscard]] std::string diff_text_result_json(diff::DiffTextResult&& result);

}  // namespace sidelane::commands
