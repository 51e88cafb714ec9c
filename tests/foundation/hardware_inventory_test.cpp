/*
 * Tests the hardware inventory from two sides. The live tests rebuild the expected identifiers and
 * counts from the /sys tree of the machine they run on, then look for them in the text that a
 * connected inventory returns, so what they expect varies with the machine. The laid-out test
 * writes its own small sys, proc and ids tree and hands it to the device functions as their roots,
 * which lets it check exact strings. The last test runs fixed descriptions through the DirectX
 * level rule, then holds the machine's own adapter to the same rule.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/HardwareInventory.h"
#include "platform/DeviceInventory.h"
#include "platform/Utf8.h"
#include "support/TestHome.h"

using vellamora::Utf8ToWide;
using vellamora::test::TestHome;
using vellamora::test::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Base 16 lets strtoul accept a value with or without the 0x prefix, so "0x10de" gives 0x10DE. A
// file that is missing or empty yields an empty line and therefore 0.
unsigned HexFile(const fs::path& path) {
  return static_cast<unsigned>(std::strtoul(FirstLine(path).c_str(), nullptr, 16));
}

// Pads with zeros to at least `digits` uppercase digits, so 0x3 with 4 digits becomes "0003". A
// longer value is not cut to that width.
std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// The identifier of a PCI slot in the other platform's form, from the numbers the kernel shows for it.
std::string PciIdentifier(const fs::path& slot) {
  // The subsystem part puts the device before the vendor: subsystem_device 0x3283 and
  // subsystem_vendor 0x1462 give SUBSYS_32831462. The folder name, such as 0000:01:00.0, ends the
  // identifier and keeps two identical cards apart.
  return "PCI\\VEN_" + Hex(HexFile(slot / "vendor"), 4) + "&DEV_" + Hex(HexFile(slot / "device"), 4) + "&SUBSYS_" +
         Hex(HexFile(slot / "subsystem_device"), 4) + Hex(HexFile(slot / "subsystem_vendor"), 4) + "&REV_" +
         Hex(HexFile(slot / "revision"), 2) + "\\" + slot.filename().string();
}

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  // The error_code forms don't throw, so a folder that doesn't exist, such as one for a bus the
  // machine lacks, gives an empty list.
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
    entries.push_back(it->path());
  // Directory iteration has no specified order. Sorting makes the list repeatable, and the device
  // test relies on it when it compares positions in the text.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::size_t Count(const std::wstring& text, const std::wstring& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// An inventory that is initialised and connected on construction. The checks there are EXPECT
// because gtest's ASSERT macros return from the function and can't be used in a constructor, so a
// test carries on after a failed connection.
struct Connected {
  HardwareInventory inventory;
  Connected() {
    EXPECT_TRUE(inventory.Initialise());
    EXPECT_TRUE(inventory.Connect());
  }
  std::wstring Text(int kind) {
    // The caller owns the record that Query returns; the unique_ptr frees it after the text is
    // copied out.
    std::unique_ptr<InventoryRecord> record(inventory.Query(kind));
    EXPECT_NE(record, nullptr);
    // EXPECT_NE doesn't stop the function, so this return keeps a null record from being
    // dereferenced below.
    if (!record) return {};
    EXPECT_EQ(record->kind, kind);
    return record->text;
  }
};

}  // namespace

TEST(HardwareInventory, EveryDeviceListsTheMachinesPciAndUsbDevices) {
  Connected c;
  const std::wstring text = c.Text(4);
  EXPECT_LT(text.size(), 1000u);
  std::vector<std::string> identifiers;
  for (const fs::path& slot : Entries("/sys/bus/pci/devices")) identifiers.push_back(PciIdentifier(slot));
  // USB entries with a colon, such as 1-1:1.0, are interfaces of a device and are left out. The
  // rest get only the common prefix, so their vendor and product numbers are not compared here.
  for (const fs::path& device : Entries("/sys/bus/usb/devices"))
    if (device.filename().string().find(':') == std::string::npos) identifiers.push_back("USB\\VID_");
  ASSERT_FALSE(identifiers.empty()) << "the machine shows no devices at all";
  // Whole devices in the kernel's order, as many as the text holds.
  const std::size_t listed = Count(text, L";Caption:");
  EXPECT_GE(listed, 1u);
  // The text is bounded in length, so it may hold fewer devices than the machine has, but not
  // more.
  EXPECT_LE(listed, identifiers.size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < listed; ++i) {
    const std::wstring id = Utf8ToWide(identifiers[i]);
    // Each search starts at the previous hit, so a PCI identifier that appears before its
    // predecessor is not found.
    at = text.find(L"PNPDeviceID:" + id, at);
    ASSERT_NE(at, std::wstring::npos) << identifiers[i];
    if (id != L"USB\\VID_") {
      EXPECT_NE(text.find(L"PNPDeviceID:" + id + L";DeviceID:" + id + L";", at), std::wstring::npos);
    }
  }
  EXPECT_EQ(text.rfind(L"Name:", 0), 0u);
  EXPECT_EQ(text.back(), L';') << "the text ends with a whole device";
}

TEST(HardwareInventory, EachKindListsWhatTheMachineReports) {
  Connected c;
  std::size_t adapters = 0;
  // The class value has three bytes and the top one is the base class: 0x030000 >> 16 is 0x03, a
  // display controller.
  for (const fs::path& slot : Entries("/sys/bus/pci/devices"))
    if ((HexFile(slot / "class") >> 16) == 0x03) ++adapters;
  const std::wstring video = c.Text(0);
  EXPECT_EQ(Count(video, L"VideoProcessor:"), adapters);
  for (const fs::path& slot : Entries("/sys/bus/pci/devices")) {
    if ((HexFile(slot / "class") >> 16) == 0x03) {
      EXPECT_NE(video.find(Utf8ToWide(PciIdentifier(slot))), std::wstring::npos);
    }
  }

  const std::wstring board = c.Text(1);
  if (fs::is_directory("/sys/class/dmi/id")) {
    EXPECT_NE(board.find(L"Product:" + Utf8ToWide(FirstLine("/sys/class/dmi/id/board_name")) + L";"),
              std::wstring::npos);
    EXPECT_EQ(board.rfind(L"Model:;InstallDate:;Name:Base Board;PartNumber:;Product:", 0), 0u)
        << vellamora::WideToUtf8(board);
  } else {
    EXPECT_EQ(board, L"") << "no firmware tables, no board";
  }

  std::size_t cards = 0;
  // The folder also holds entries such as controlC0 and pcmC0D0p; only names starting with "card"
  // stand for a whole card.
  for (const fs::path& entry : Entries("/sys/class/sound"))
    if (entry.filename().string().rfind("card", 0) == 0) ++cards;
  const std::wstring sound = c.Text(2);
  EXPECT_EQ(Count(sound, L"VideoProcessor:;Name:"), cards);

  // These kinds still yield a record carrying the requested kind, only with empty text. That
  // differs from the null result after Disconnect below.
  for (int kind : {3, 5, -1, 1000}) EXPECT_EQ(c.Text(kind), L"") << kind;
  c.inventory.Disconnect();
  EXPECT_EQ(c.inventory.Query(4), nullptr) << "no query without a connection";
}

TEST(HardwareInventory, DevicesOfALaidOutTreeAreNamedAndIdentified) {
  TestHome home;
  vellamora::devices::Roots roots{home.Root() / "sys", home.Root() / "proc", home.Root() / "ids"};
  const fs::path vga = roots.sys / "bus" / "pci" / "devices" / "0000:01:00.0";
  const struct {
    const char* file;
    const char* value;
  } attributes[] = {{"vendor", "0x10de"},           {"device", "0x1c03"},           {"class", "0x030000"},
                    {"subsystem_vendor", "0x1462"}, {"subsystem_device", "0x3283"}, {"revision", "0xa1"}};
  for (const auto& a : attributes) WriteFileBytes(vga / a.file, std::string(a.value) + "\n");
  // Indentation sets the level in this list: none for a vendor, one tab for a device, two for a
  // subsystem. The neighbouring 1c02 and the matching subsystem line are there to show that the
  // name comes from the 1c03 line itself.
  WriteFileBytes(roots.ids / "pci.ids",
                 "# list\n10de  NVIDIA Corporation\n\t1c02  GP106 [GeForce GTX 1060 3GB]\n"
                 "\t1c03  GP106 [GeForce GTX 1060]\n\t\t1462 3283  subsystem\n10df  Other\n");
  const fs::path usb = roots.sys / "bus" / "usb" / "devices";
  WriteFileBytes(usb / "1-1" / "idVendor", "046d\n");
  WriteFileBytes(usb / "1-1" / "idProduct", "c52b\n");
  WriteFileBytes(usb / "1-1" / "product", "USB Receiver\n");
  WriteFileBytes(usb / "1-1:1.0" / "bInterfaceClass", "03\n");
  const fs::path card = roots.sys / "class" / "sound" / "card0";
  fs::create_directories(card);
  // The card's link leads to the PCI slot, which is how the sound card comes to share the slot's
  // identifier in the last checks.
  fs::create_symlink(vga, card / "device");
  WriteFileBytes(roots.proc / "asound" / "cards",
                 " 0 [NVidia         ]: HDA-Intel - HDA NVidia\n"
                 "                      HDA NVidia at 0xf7080000 irq 17\n");

  const auto pci = vellamora::devices::PciDevices(roots);
  ASSERT_EQ(pci.size(), 1u);
  EXPECT_EQ(pci[0].identifier, "PCI\\VEN_10DE&DEV_1C03&SUBSYS_32831462&REV_A1\\0000:01:00.0");
  EXPECT_EQ(pci[0].name, "GP106 [GeForce GTX 1060]");
  EXPECT_EQ(pci[0].vendorName, "NVIDIA Corporation");
  const auto usbDevices = vellamora::devices::UsbDevices(roots);
  ASSERT_EQ(usbDevices.size(), 1u) << "interfaces are not devices";
  EXPECT_EQ(usbDevices[0].identifier, "USB\\VID_046D&PID_C52B\\1-1");
  EXPECT_EQ(usbDevices[0].name, "USB Receiver");
  const auto sound = vellamora::devices::SoundCards(roots);
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0].name, "HDA NVidia");
  EXPECT_EQ(sound[0].identifier, pci[0].identifier);
  // The tree has no firmware folder under sys, so no board is reported.
  EXPECT_FALSE(vellamora::devices::ReadBaseBoard(roots).present);
}

TEST(HardwareInventory, DirectXLevelByMakerAndModel) {
  // The vendor number is 0000 in each case, so the maker can only come from the description.
  const auto text = [](const std::wstring& description, const std::wstring& device) {
    return description + L":" + description + L":PCI\\VEN_0000&DEV_" + device + L"&SUBSYS_00000000&REV_00\\x";
  };
  // Neither part decides alone. "Intel HD Graphics" gives 11 for device 0152 but 12 for 0162,
  // while device 1C03 gives 12 or 10 depending on the model text. Level 10 is also the answer when
  // nothing matches.
  const struct {
    std::wstring description, device;
    std::int32_t level;
  } cases[] = {
      // clang-format off
      {L"NVIDIA Diamond Edge 3D", L"0001", 0},  {L"NVIDIA RIVA 128", L"0018", 5},
      {L"NVIDIA GeForce 256", L"0100", 7},      {L"NVIDIA GeForce3", L"0200", 8},
      {L"NVIDIA GeForce FX 5200", L"0322", 9},  {L"NVIDIA GeForce 8800 GTX", L"0191", 10},
      {L"NVIDIA GeForce GTX 480", L"06C0", 11}, {L"NVIDIA GeForce GTX 1060", L"1C03", 12},
      {L"nvidia geforce gtx 1060", L"1C03", 12}, {L"ATI Rage Pro", L"4742", 6},
      {L"ATI Radeon 9700", L"4E44", 9},         {L"AMD Radeon HD 5870", L"6898", 11},
      {L"AMD Radeon RX 580", L"67DF", 12},      {L"Intel Intel740", L"7800", 5},
      {L"Intel GMA 900", L"2582", 9},           {L"Intel HD Graphics", L"0042", 10},
      {L"Intel HD Graphics", L"0152", 11},      {L"Intel HD Graphics", L"0162", 12},
      {L"Intel HD Graphics", L"9999", 10},      {L"Intel HD Graphics 4000", L"0166", 11},
      {L"NVIDIA GeForce GTX 1060 6GB", L"1C03", 10},  // the whole model must match
      {L"NVIDIA GeForce GTX 1060 ", L"1C03", 10},
      {L"Matrox GeForce GTX 1060", L"0001", 10},  // another maker
      {L"NVIDIA", L"0001", 10},                   // no model
      // clang-format on
  };
  for (const auto& c : cases)
    EXPECT_EQ(HardwareInventory::DirectXLevelOf(text(c.description, c.device)), c.level)
        << vellamora::WideToUtf8(c.description) << " " << vellamora::WideToUtf8(c.device);
  EXPECT_EQ(HardwareInventory::DirectXLevelOf(L""), 10);
  EXPECT_EQ(HardwareInventory::DirectXLevelOf(L"no colon at all"), 10);
  // Blanks around the identifier and its device number do not count.
  EXPECT_EQ(HardwareInventory::DirectXLevelOf(L"Intel HD Graphics:Intel HD Graphics:  PCI\\VEN_8086&DEV_0152 \t"), 11);

  HardwareInventory inventory;
  ASSERT_TRUE(inventory.Connect());
  const std::wstring adapter = inventory.DisplayDeviceText();
  // The adapter differs between machines, so the level is compared with the rule applied to the
  // same text and not with a fixed number.
  EXPECT_EQ(inventory.GetDirectXLevel(), HardwareInventory::DirectXLevelOf(adapter));
  if (adapter.empty()) {
    EXPECT_EQ(inventory.GetDirectXLevel(), 10) << "a machine without an adapter";
  }
}
