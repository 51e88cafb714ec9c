/*
 * Builds device lists by reading small text files under the folders given in Roots. The list
 * functions walk a sorted folder and turn each entry into a Device through PciDevice or UsbDevice,
 * which read the numbers, compose the identifier and then look for a name. Sound cards reuse these
 * two for the hardware they sit on and then put the card's own name in place. Unreadable
 * attributes become empty text or 0 rather than errors, so a partly readable tree still gives
 * entries.
 */
#include "platform/DeviceInventory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace vellamora::devices {
namespace {

namespace fs = std::filesystem;

// The first line of a small attribute file, without its line end; empty when unreadable.
std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Base 16 accepts the text with or without a prefix: "0x8086" gives 0x8086 and "046d" gives
// 0x046D. A missing file gives 0, the same as a real zero.
unsigned HexAttribute(const fs::path& path) {
  const std::string text = ReadAttribute(path);
  return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
}

// Upper case, padded with zeros to at least the given digits: 9 with 2 digits gives "09". A larger
// value is not cut.
std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// A vendor's and a device's names from a name list of the pci.ids form: a
// vendor line "vvvv  name", its devices below it as "\tdddd  name".
void LookUpNames(const fs::path& list, unsigned vendor, unsigned device, std::string& vendorName,
                 std::string& deviceName) {
  std::ifstream in(list);
  const std::string vendorKey = Hex(vendor, 4), deviceKey = Hex(device, 4);
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  bool inVendor = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      // The next vendor line ends the block. Reading on could match the same device number under
      // another vendor; the vendor name found so far is kept.
      if (inVendor) return;
      if (line.size() > 6 && lower(line.substr(0, 4)) == lower(vendorKey) && line.compare(4, 2, "  ") == 0) {
        vendorName = line.substr(6);
        inVendor = true;
      }
    } else if (inVendor && line.size() > 7 && line[1] != '\t' && lower(line.substr(1, 4)) == lower(deviceKey) &&
               line.compare(5, 2, "  ") == 0) {
      deviceName = line.substr(7);
      return;
    }
  }
}

Device PciDevice(const fs::path& folder, const Roots& roots) {
  Device device;
  device.vendorId = HexAttribute(folder / "vendor");
  device.deviceId = HexAttribute(folder / "device");
  device.classCode = HexAttribute(folder / "class");
  const unsigned subVendor = HexAttribute(folder / "subsystem_vendor");
  const unsigned subDevice = HexAttribute(folder / "subsystem_device");
  const unsigned revision = HexAttribute(folder / "revision");
  // The subsystem part puts the device before the vendor, the reverse of the order at the start:
  // subsystem vendor 1043 and device 84CA give "SUBSYS_84CA1043".
  device.identifier = "PCI\\VEN_" + Hex(device.vendorId, 4) + "&DEV_" + Hex(device.deviceId, 4) + "&SUBSYS_" +
                      Hex(subDevice, 4) + Hex(subVendor, 4) + "&REV_" + Hex(revision, 2) + "\\" +
                      folder.filename().string();
  LookUpNames(roots.ids / "pci.ids", device.vendorId, device.deviceId, device.vendorName, device.name);
  // Without a listed name the numbers serve, with the bound driver's name when the link can be
  // read, as in "PCI device 8086:0162 (i915)".
  if (device.name.empty()) {
    device.name = "PCI device " + Hex(device.vendorId, 4) + ":" + Hex(device.deviceId, 4);
    std::error_code error;
    const fs::path driver = fs::read_symlink(folder / "driver", error);
    if (!error) device.name += " (" + driver.filename().string() + ")";
  }
  return device;
}

Device UsbDevice(const fs::path& folder, const Roots& roots) {
  Device device;
  device.vendorId = HexAttribute(folder / "idVendor");
  device.deviceId = HexAttribute(folder / "idProduct");
  const std::string serial = ReadAttribute(folder / "serial");
  // A device without a serial number is told apart by its bus path, so its identifier changes when
  // it is plugged in elsewhere.
  device.identifier = "USB\\VID_" + Hex(device.vendorId, 4) + "&PID_" + Hex(device.deviceId, 4) + "\\" +
                      (serial.empty() ? folder.filename().string() : serial);
  LookUpNames(roots.ids / "usb.ids", device.vendorId, device.deviceId, device.vendorName, device.name);
  if (device.vendorName.empty()) device.vendorName = ReadAttribute(folder / "manufacturer");
  if (device.name.empty()) device.name = ReadAttribute(folder / "product");
  if (device.name.empty()) device.name = "USB device " + Hex(device.vendorId, 4) + ":" + Hex(device.deviceId, 4);
  return device;
}

// Sorted as text, because a directory is listed in no set order. A folder that cannot be opened
// gives an empty list.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
    entries.push_back(it->path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The long names of /proc/asound/cards by card number: " 0 [PCH ]: HDA-Intel - HDA Intel PCH".
std::map<int, std::string> SoundCardNames(const Roots& roots) {
  std::map<int, std::string> names;
  std::ifstream in(roots.proc / "asound" / "cards");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int number = -1;
    // Each card also has a second line that starts with text instead of a number; the failed read
    // skips it.
    if (!(fields >> number)) continue;
    const std::size_t dash = line.find(" - ");
    if (dash != std::string::npos) names[number] = line.substr(dash + 3);
  }
  return names;
}

}  // namespace

std::vector<Device> PciDevices(const Roots& roots) {
  std::vector<Device> devices;
  for (const fs::path& folder : SortedEntries(roots.sys / "bus" / "pci" / "devices"))
    devices.push_back(PciDevice(folder, roots));
  return devices;
}

std::vector<Device> UsbDevices(const Roots& roots) {
  std::vector<Device> devices;
  for (const fs::path& folder : SortedEntries(roots.sys / "bus" / "usb" / "devices"))
    if (folder.filename().string().find(':') == std::string::npos)  // "1-1:1.0" is an interface
      devices.push_back(UsbDevice(folder, roots));
  return devices;
}

std::vector<Device> SoundCards(const Roots& roots) {
  const std::map<int, std::string> names = SoundCardNames(roots);
  std::vector<std::pair<int, Device>> cards;
  for (const fs::path& folder : SortedEntries(roots.sys / "class" / "sound")) {
    const std::string entry = folder.filename().string();
    // Keeps "card0" but drops entries such as "controlC0" and a bare "card", so that the number
    // parsed below has at least one digit.
    if (entry.rfind("card", 0) != 0 || entry.size() == 4 ||
        entry.find_first_not_of("0123456789", 4) != std::string::npos)
      continue;
    const int number = std::stoi(entry.substr(4));
    Device card;
    std::error_code error;
    // Resolves the link to the real device folder, because the last part of that path goes into
    // the identifier and the parent is needed for USB. A card with no device fails here and keeps
    // an empty identifier.
    const fs::path device = fs::canonical(folder / "device", error);
    if (!error && fs::exists(device / "vendor") && fs::exists(device / "class")) {
      card = PciDevice(device, roots);
    } else if (!error && fs::exists(device.parent_path() / "idVendor")) {
      card = UsbDevice(device.parent_path(), roots);
    }
    const auto named = names.find(number);
    // Replaces the hardware's name set by PciDevice or UsbDevice; the short id serves when the
    // cards file has no entry for this number.
    card.name = named != names.end() ? named->second : ReadAttribute(folder / "id");
    cards.emplace_back(number, std::move(card));
  }
  // The entries came in text order, which puts "card10" before "card2", so they are sorted again
  // by number.
  std::sort(cards.begin(), cards.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Device> result;
  for (auto& [number, card] : cards) result.push_back(std::move(card));
  return result;
}

BaseBoard ReadBaseBoard(const Roots& roots) {
  BaseBoard board;
  const fs::path folder = roots.sys / "class" / "dmi" / "id";
  std::error_code error;
  if (!fs::is_directory(folder, error)) return board;
  // Depends on the folder alone: a serial the user may not read stays empty while present is true.
  board.present = true;
  board.product = ReadAttribute(folder / "board_name");
  board.serial = ReadAttribute(folder / "board_serial");
  return board;
}

// Lets a caller tell a missing device tree from one without devices, as the list functions return
// an empty list for both.
bool DeviceTreeReadable(const Roots& roots) {
  std::error_code error;
  return fs::is_directory(roots.sys / "bus", error);
}

}  // namespace vellamora::devices
