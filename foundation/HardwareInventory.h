#pragma once
// A small hardware inventory: for one kind of device a text that lists chosen
// properties of every device of that kind, and a rating of the display
// adapter by the DirectX version its model supports.
//
//   kind 0  display adapters   VideoProcessor, Name, PNPDeviceID
//   kind 1  base board         Model, InstallDate, Name, PartNumber, Product, SerialNumber
//   kind 2  sound devices      VideoProcessor (always empty), Name, PNPDeviceID
//   kind 4  every device       Name, Caption, PNPDeviceID, DeviceID
//
// Each device gives "Property:value;" for each property of its kind, all run
// together; a property the machine does not report is empty. The text holds
// at most 999 characters and only whole devices: one that would not fit ends
// the list.
#include <cstdint>
#include <string>

// The result of a query, owned by the caller.
struct InventoryRecord {
  std::int32_t kind = 0;
  // 1000 zero-filled characters (new[]), released with the record.
  wchar_t* text = nullptr;
  ~InventoryRecord() { delete[] text; }
};

class HardwareInventory {
 public:
  HardwareInventory() = default;

  // Nothing to set up on this platform: true.
  bool Initialise();
  // True when the kernel's device tree can be read.
  bool Connect();
  // True; the next query needs Connect again.
  bool Disconnect();
  // A new record (the caller deletes it), or null when not connected. A kind
  // other than 0, 1, 2 and 4 gives an empty text.
  InventoryRecord* Query(std::int32_t kind);
  // The DirectX version the first display adapter's model supports; 10 for a
  // model or maker the table does not know, and when there is no adapter.
  std::int32_t GetDirectXLevel();

  // The display-device text of the first adapter: its description, ":", the
  // description again, ":", its device identifier; empty without an adapter.
  std::wstring DisplayDeviceText();
  // The level for a display-device text of that form.
  static std::int32_t DirectXLevelOf(const std::wstring& displayDeviceText);

 private:
  bool connected_ = false;
};
