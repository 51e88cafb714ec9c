#pragma once
// The machine's devices as the kernel lists them, in place of the system's
// device management service: PCI and USB devices from /sys/bus, sound cards
// from /sys/class/sound and /proc/asound, the base board from the firmware
// tables in /sys/class/dmi/id. Names come from the PCI and USB name lists
// (/usr/share/misc/pci.ids, usb.ids) when they are installed, otherwise from
// the device's own product text or its numbers.
#include <filesystem>
#include <string>
#include <vector>

namespace vellamora::devices {

struct Device {
  // "PCI\VEN_8086&DEV_0162&SUBSYS_...&REV_09\0000:00:02.0" or
  // "USB\VID_046D&PID_C52B\1-1.2": the form the other platform's identifiers have.
  std::string identifier;
  std::string name;        // the device's name
  std::string vendorName;  // the maker's name, when known
  unsigned vendorId = 0;
  unsigned deviceId = 0;
  unsigned classCode = 0;  // the PCI class code (0 for USB devices)
};

struct BaseBoard {
  bool present = false;  // the firmware tables are readable
  std::string product;   // board_name
  std::string serial;    // board_serial (readable by root only)
};

// The roots, so that a test may lay out a folder of its own.
struct Roots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path proc = "/proc";
  std::filesystem::path ids = "/usr/share/misc";
};

// PCI devices in slot order.
std::vector<Device> PciDevices(const Roots& roots = {});
// USB devices (not their interfaces) in the order of their bus paths.
std::vector<Device> UsbDevices(const Roots& roots = {});
// Sound cards in card order: the long name from /proc/asound/cards, the
// identifier of the device the card sits on (empty for a card on none).
std::vector<Device> SoundCards(const Roots& roots = {});
BaseBoard ReadBaseBoard(const Roots& roots = {});
// Whether the kernel's device tree can be read at all.
bool DeviceTreeReadable(const Roots& roots = {});

}  // namespace vellamora::devices
