#pragma once
// The project's exchange-rates object. Only what the project settings need to
// hold it by value is here: the rate services, their cache and the crypto-name
// list come with the formula evaluator's rates work.
#include <map>
#include <string>

#include "foundation/XmlDocumentPtr.h"

class CCurrencyRates {
 public:
  CCurrencyRates();
  ~CCurrencyRates() = default;
  CCurrencyRates(const CCurrencyRates&) = delete;
  CCurrencyRates& operator=(const CCurrencyRates&) = delete;

  // Reused for every rate reply.
  XmlDocumentPtr document;
  // Known crypto-currencies, code to name.
  std::map<std::wstring, std::wstring> cryptoNames;
};
