/*
 * Lists the machine's display adapters, base board, sound cards or PCI and USB devices as one
 * capped text, and rates the first display adapter by DirectX version. A query needs a successful
 * Connect first, while the rating reads the PCI devices without one. For the rating, the adapter
 * is written as a display-device text and taken apart again: the maker's word picks a table, then
 * the model name, for some Intel models with the device number, picks the row.
 */
#include "foundation/HardwareInventory.h"

#include <algorithm>
#include <cwctype>
#include <string_view>
#include <vector>

#include "platform/DeviceInventory.h"
#include "platform/Utf8.h"

namespace {

namespace devices = vellamora::devices;

constexpr std::size_t kTextCharacters = 1000;  // the terminating zero included
// Shared answer for a text without ":", a maker without a table and a model without a row.
constexpr std::int32_t kUnknownLevel = 10;

struct Property {
  const wchar_t* name;
  std::string value;
};

// Keeps the order of the list and writes empty values too: Name "Base Board" and an empty
// PartNumber give "Name:Base Board;PartNumber:;".
std::wstring Entry(const std::vector<Property>& properties) {
  std::wstring entry;
  for (const Property& property : properties)
    entry += std::wstring(property.name) + L":" + vellamora::Utf8ToWide(property.value) + L";";
  return entry;
}

// The top byte of the 24-bit PCI class code is the base class, and 3 means display: 0x030000 and
// 0x030200 both pass, 0x040300 (audio) does not.
bool IsDisplayAdapter(const devices::Device& device) { return (device.classCode >> 16) == 0x03; }

// The maker's word the model table is chosen by.
std::string VendorWord(const devices::Device& device) {
  // These words, in lower case, are what DirectXLevelOf compares with, so a change here must be
  // made there too.
  switch (device.vendorId) {
    case 0x10DE: return "NVIDIA";
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x8086: return "Intel";
  }
  // For other makers the text up to the first blank, or the whole name when it has none.
  const std::string& name = device.vendorName;
  return name.substr(0, name.find(' '));
}

// The marketing name of a listed device: the last bracketed part of
// "GP106 [GeForce GTX 1060 6GB]", else the whole name.
std::string ModelName(const devices::Device& device) {
  const std::size_t open = device.name.rfind('['), close = device.name.rfind(']');
  // Requiring close after open keeps the length from wrapping around when the brackets stand in
  // the wrong order; the whole name is used then.
  if (open != std::string::npos && close != std::string::npos && close > open)
    return device.name.substr(open + 1, close - open - 1);
  return device.name;
}

std::wstring Lower(std::wstring_view text) {
  std::wstring lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
  return lower;
}

std::wstring TrimBlanks(std::wstring_view text) {
  const std::size_t first = text.find_first_not_of(L" \t");
  // Without this return a text of blanks only would pass npos to substr, which throws.
  if (first == std::wstring_view::npos) return {};
  return std::wstring(text.substr(first, text.find_last_not_of(L" \t") - first + 1));
}

// One row of a model table. A null deviceNumber lets the row match on its name alone.
struct ModelLevel {
  const wchar_t* model;
  std::int32_t level;
  const wchar_t* deviceNumber = nullptr;  // for the Intel models told apart by it
};

// A part of the known models by maker; the first name that matches gives the level.
constexpr ModelLevel kNvidia[] = {
    // clang-format off
    {L"Diamond Edge 3D", 0},     {L"RIVA 128", 5},           {L"RIVA 128ZX", 5},         {L"RIVA TNT", 6},
    {L"RIVA TNT2", 6},           {L"RIVA TNT2 Ultra", 6},    {L"GeForce 256", 7},        {L"GeForce2 MX", 7},
    {L"GeForce2 GTS", 7},        {L"GeForce2 Ultra", 7},     {L"GeForce4 MX 440", 7},    {L"GeForce3", 8},
    {L"GeForce3 Ti 200", 8},     {L"GeForce3 Ti 500", 8},    {L"GeForce4 Ti 4200", 8},   {L"GeForce4 Ti 4600", 8},
    {L"GeForce FX 5200", 9},     {L"GeForce FX 5700", 9},    {L"GeForce FX 5900", 9},    {L"GeForce 6600", 9},
    {L"GeForce 6800", 9},        {L"GeForce 7600 GT", 9},    {L"GeForce 7900 GTX", 9},   {L"GeForce 8600 GT", 10},
    {L"GeForce 8800 GTX", 10},   {L"GeForce 9800 GT", 10},   {L"GeForce GTX 260", 10},   {L"GeForce GTX 280", 10},
    {L"GeForce GT 220", 10},     {L"GeForce GTX 460", 11},   {L"GeForce GTX 480", 11},   {L"GeForce GTX 560 Ti", 11},
    {L"GeForce GTX 580", 11},    {L"GeForce GTX 660", 11},   {L"GeForce GTX 680", 11},   {L"GeForce GTX 760", 11},
    {L"GeForce GTX 780", 11},    {L"GeForce GTX 750 Ti", 12}, {L"GeForce GTX 960", 12},  {L"GeForce GTX 970", 12},
    {L"GeForce GTX 980", 12},    {L"GeForce GTX 1050", 12},  {L"GeForce GTX 1060", 12},  {L"GeForce GTX 1070", 12},
    {L"GeForce GTX 1080", 12},   {L"GeForce GTX 1660", 12},  {L"GeForce RTX 2060", 12},  {L"GeForce RTX 2080", 12},
    {L"GeForce RTX 3060", 12},   {L"GeForce RTX 3080", 12},  {L"GeForce RTX 4090", 12},  {L"Quadro FX 1800", 10},
    {L"Quadro 4000", 11},        {L"Quadro P4000", 12},      {L"nForce 220", 7},
    // clang-format on
};

// Serves both maker words, "ati" and "amd".
constexpr ModelLevel kAmd[] = {
    // clang-format off
    {L"Rage Pro", 6},           {L"Rage 128", 6},          {L"Rage 128 Pro", 6},      {L"Radeon 7000", 7},
    {L"Radeon 7500", 7},        {L"Radeon 8500", 8},       {L"Radeon 9000", 8},       {L"Radeon 9200", 8},
    {L"Radeon 9500", 9},        {L"Radeon 9600", 9},       {L"Radeon 9700", 9},       {L"Radeon 9800", 9},
    {L"Radeon X300", 9},        {L"Radeon X800", 9},       {L"Radeon X1950", 9},      {L"Radeon HD 2600 XT", 10},
    {L"Radeon HD 2900 XT", 10}, {L"Radeon HD 3870", 10},   {L"Radeon HD 4670", 10},   {L"Radeon HD 4870", 10},
    {L"Radeon HD 5770", 11},    {L"Radeon HD 5870", 11},   {L"Radeon HD 6870", 11},   {L"Radeon HD 6970", 11},
    {L"Radeon HD 7850", 11},    {L"Radeon HD 7970", 11},   {L"Radeon R9 280X", 11},   {L"Radeon R9 290X", 12},
    {L"Radeon R9 390", 12},     {L"Radeon RX 470", 12},    {L"Radeon RX 480", 12},    {L"Radeon RX 570", 12},
    {L"Radeon RX 580", 12},     {L"Radeon RX 5700 XT", 12}, {L"Radeon RX 6800", 12},  {L"FireGL V3100", 9},
    {L"FirePro V4800", 11},     {L"FireStream 9270", 10},
    // clang-format on
};

// Several rows share a name and differ only in the device number, so such rows need different
// numbers. A plain "GMA" row does not catch "GMA 950", because whole names are compared.
constexpr ModelLevel kIntel[] = {
    // clang-format off
    {L"Intel740", 5},          {L"Extreme Graphics", 7},  {L"Extreme Graphics 2", 7},
    {L"GMA", 9, L"2582"},      {L"GMA", 9, L"2772"},      {L"GMA", 9, L"27A2"},
    {L"GMA", 10, L"2A42"},     {L"GMA 900", 9},           {L"GMA 950", 9},
    {L"GMA 3100", 9},          {L"GMA X3000", 10},        {L"GMA X4500", 10},
    {L"HD Graphics", 10, L"0042"}, {L"HD Graphics", 10, L"0046"}, {L"HD Graphics", 10, L"0102"},
    {L"HD Graphics", 10, L"0112"}, {L"HD Graphics", 10, L"0122"}, {L"HD Graphics", 11, L"0152"},
    {L"HD Graphics", 11, L"0156"}, {L"HD Graphics", 12, L"0162"}, {L"HD Graphics", 12, L"0166"},
    {L"HD Graphics", 12, L"0402"}, {L"HD Graphics", 12, L"0412"}, {L"HD Graphics", 12, L"0416"},
    {L"HD Graphics 2000", 10}, {L"HD Graphics 3000", 10}, {L"HD Graphics 4000", 11},
    {L"HD Graphics 4600", 12}, {L"HD Graphics 520", 12},  {L"HD Graphics 620", 12},
    {L"UHD Graphics 620", 12}, {L"Iris Graphics 540", 12}, {L"Iris Plus Graphics", 12},
    // clang-format on
};

// Takes the first row whose whole name, and number if it has one, equals the wanted one in any
// letter case. For "HD Graphics" with number "0162" the rows before it fail on their numbers and
// the answer is 12; with a number that no row has, it is 10.
template <std::size_t N>
std::int32_t LookUp(const ModelLevel (&table)[N], const std::wstring& model, const std::wstring& deviceNumber) {
  const std::wstring wanted = Lower(model);
  for (const ModelLevel& row : table) {
    if (Lower(row.model) != wanted) continue;
    if (row.deviceNumber != nullptr && Lower(row.deviceNumber) != Lower(deviceNumber)) continue;
    return row.level;
  }
  return kUnknownLevel;
}

}  // namespace

bool HardwareInventory::Initialise() { return true; }

bool HardwareInventory::Connect() {
  // A failed call also ends an earlier connection, since the flag takes each new result.
  connected_ = devices::DeviceTreeReadable();
  return connected_;
}

bool HardwareInventory::Disconnect() {
  connected_ = false;
  return true;
}

// Gathers one entry per device first, then copies them into the fixed buffer. Null means not
// connected; a kind without devices still gives a record, with empty text.
InventoryRecord* HardwareInventory::Query(std::int32_t kind) {
  if (!connected_) return nullptr;
  std::vector<std::wstring> entries;
  switch (kind) {
    case 0:
      for (const devices::Device& d : devices::PciDevices())
        if (IsDisplayAdapter(d))
          entries.push_back(Entry({{L"VideoProcessor", d.name},
                                   {L"Name", VendorWord(d) + " " + ModelName(d)},
                                   {L"PNPDeviceID", d.identifier}}));
      break;
    case 1:
      // Without a board no entry is made, so the text stays empty instead of listing empty
      // properties.
      if (const devices::BaseBoard board = devices::ReadBaseBoard(); board.present)
        entries.push_back(Entry({{L"Model", ""},
                                 {L"InstallDate", ""},
                                 {L"Name", "Base Board"},
                                 {L"PartNumber", ""},
                                 {L"Product", board.product},
                                 {L"SerialNumber", board.serial}}));
      break;
    case 2:
      for (const devices::Device& d : devices::SoundCards())
        entries.push_back(Entry({{L"VideoProcessor", ""}, {L"Name", d.name}, {L"PNPDeviceID", d.identifier}}));
      break;
    case 4: {
      // PCI devices come before USB devices, so when the text fills up the USB devices are the
      // first to be left out.
      std::vector<devices::Device> all = devices::PciDevices();
      for (devices::Device& d : devices::UsbDevices()) all.push_back(std::move(d));
      for (const devices::Device& d : all)
        entries.push_back(Entry(
            {{L"Name", d.name}, {L"Caption", d.name}, {L"PNPDeviceID", d.identifier}, {L"DeviceID", d.identifier}}));
      break;
    }
    default: break;
  }
  auto* record = new InventoryRecord;
  record->kind = kind;
  // The parentheses zero the buffer, which ends the text wherever copying stops. It must come from
  // new[], as the record's destructor uses delete[].
  record->text = new wchar_t[kTextCharacters]();
  std::size_t used = 0;
  for (const std::wstring& entry : entries) {
    // Using >= keeps the last character zero: with 900 used, an entry of 99 fits and one of 100
    // ends the list. Shorter devices after it are not tried.
    if (used + entry.size() >= kTextCharacters) break;  // only whole devices
    std::copy(entry.begin(), entry.end(), record->text + used);
    used += entry.size();
  }
  return record;
}

// Uses the first display adapter in the order the PCI list gives and ignores any others.
std::wstring HardwareInventory::DisplayDeviceText() {
  for (const devices::Device& d : devices::PciDevices()) {
    if (!IsDisplayAdapter(d)) continue;
    const std::wstring description = vellamora::Utf8ToWide(VendorWord(d) + " " + ModelName(d));
    // The description stands twice because DirectXLevelOf skips the first part and reads the
    // second.
    return description + L":" + description + L":" + vellamora::Utf8ToWide(d.identifier);
  }
  return {};
}

std::int32_t HardwareInventory::GetDirectXLevel() { return DirectXLevelOf(DisplayDeviceText()); }

// For "NVIDIA GeForce GTX 970:NVIDIA GeForce GTX 970:PCI\VEN_10DE&DEV_13C2&REV_A1" the vendor is
// "nvidia", the model "GeForce GTX 970" and the device number "13C2"; the NVIDIA table gives 12.
std::int32_t HardwareInventory::DirectXLevelOf(const std::wstring& text) {
  // The first part is passed over, the second is the description, the rest up to ";" the identifier.
  const std::size_t first = text.find(L':');
  // The empty text that stands for no adapter leaves here.
  if (first == std::wstring::npos) return kUnknownLevel;
  const std::size_t second = text.find(L':', first + 1);
  // Without a second ":" the description runs to the end and the identifier stays empty, so rows
  // that ask for a device number cannot match.
  const std::wstring description =
      text.substr(first + 1, second == std::wstring::npos ? std::wstring::npos : second - first - 1);
  std::wstring identifier;
  if (second != std::wstring::npos)
    identifier = TrimBlanks(text.substr(second + 1, text.find(L';', second + 1) - second - 1));
  // The first blank parts maker from model. A description without one is all maker, and its empty
  // model matches no row.
  const std::size_t blank = description.find(L' ');
  const std::wstring vendor = Lower(description.substr(0, blank));
  const std::wstring model = blank == std::wstring::npos ? std::wstring() : description.substr(blank + 1);
  std::wstring deviceNumber;
  // Takes what lies between "DEV_" and the next "&", or the end when there is none; substr cuts
  // the oversized length that npos leads to.
  if (const std::size_t dev = identifier.find(L"DEV_"); dev != std::wstring::npos)
    deviceNumber = TrimBlanks(identifier.substr(dev + 4, identifier.find(L'&', dev + 4) - dev - 4));
  if (vendor == L"nvidia") return LookUp(kNvidia, model, deviceNumber);
  if (vendor == L"ati" || vendor == L"amd") return LookUp(kAmd, model, deviceNumber);
  if (vendor == L"intel") return LookUp(kIntel, model, deviceNumber);
  return kUnknownLevel;
}
