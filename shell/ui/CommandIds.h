#pragma once
// The toolkit keeps menu and tool identifiers below 0x7FFF, while the
// program's commands run up to 57644. Commands above that range are shifted
// into it, one fixed way, wherever a command meets a menu, a tool or an
// accelerator; resources/main_window.xrc carries the shifted numbers.
namespace vellamora {

constexpr int WxIdOfCommand(int command) {
  if (command >= 0xE000) return command - 0xE000 + 0x7000;  // 57600.. -> 28928..
  if (command >= 0x8000) return command - 0x4000;           // 32768.. -> 16384..
  return command;
}

constexpr int CommandOfWxId(int id) {
  if (id >= 0x7000 && id < 0x8000) return id - 0x7000 + 0xE000;
  if (id >= 0x4000 && id < 0x7000) return id + 0x4000;
  return id;
}

static_assert(CommandOfWxId(WxIdOfCommand(32806)) == 32806);
static_assert(CommandOfWxId(WxIdOfCommand(57644)) == 57644);
static_assert(CommandOfWxId(WxIdOfCommand(1268)) == 1268);

}  // namespace vellamora
