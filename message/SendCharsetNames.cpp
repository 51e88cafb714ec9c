#include "message/SendCharsetNames.h"

#include "message/CMailMessage.h"
#include "project/CProject.h"
#include "shell/ApplicationState.h"

std::string_view SendCharsetNameAt(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= SendCharsetNames.size()) return SendCharsetNames[0];
  return SendCharsetNames[static_cast<std::size_t>(index)];
}

std::string CMailMessage::GetSendCharsetName() {
  const auto& project = vellamora::GetApplicationState().project;
  const std::int32_t index = project && project->SettingsRecord ? project->SettingsRecord->SendEncode : 0;
  return std::string(SendCharsetNameAt(index));
}
