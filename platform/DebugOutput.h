#pragma once
// The channel where the mail clients trace the commands and replies they
// exchange. Nothing is written unless a sink is installed (a test, or a
// developer who sets VELLAMORA_DEBUG_OUTPUT to a file path): the trace holds
// addresses and message text, so it is never on by default.
#include <functional>
#include <string_view>

namespace vellamora {

using DebugOutputSink = std::function<void(std::string_view text)>;

// Replaces the sink; an empty function turns the channel off again.
void SetDebugOutputSink(DebugOutputSink sink);
void WriteDebugOutput(std::string_view text);
// Whether a sink is installed: callers that build a trace text only for this
// channel ask first.
bool IsDebugOutputOn();

}  // namespace vellamora
