/*
 * Keeps one process-wide pointer to the language source, swapped atomically and read at each
 * lookup.
 */
#include "foundation/InterfaceLanguages.h"

#include <atomic>

namespace vellamora {

namespace {
std::atomic<const InterfaceLanguages*> g_source{nullptr};
}  // namespace

void InstallInterfaceLanguages(const InterfaceLanguages* source) { g_source.store(source); }

const InterfaceLanguages* GetInterfaceLanguagesSource() { return g_source.load(); }

DialogLanguages GetInterfaceLanguages() {
  // Loaded once, so the null test and the call see the same source.
  const InterfaceLanguages* source = g_source.load();
  return source ? source->Languages() : DialogLanguages{};
}

}  // namespace vellamora
